/*
 * Turns the text of a replicate file into checked replicates, stopping with a located message at
 * the first problem. The text is cut into lines, the top header is compared with the expected
 * counts, and the lines that look like further headers decide the route. Several headers give one
 * bounded reading each; a single header is tried as a back-to-back stream and, if that fails, as
 * one replicate. Both routes fill the same list of readings, whose characters and names are
 * checked only once the layout is settled.
 */
#include "driver/alignment_input/replicate_files.h"

#include <optional>
#include <utility>

#include "driver/alignment_input/format_detection.h"
#include "driver/alignment_input/native_reader.h"
#include "driver/alignment_input/reading.h"
#include "driver/alignment_input/source.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver {

using namespace input;

namespace {

bool nameMatches(const std::string &given, const std::string &expected) {
  // The shortening works in one direction only: "Sequence_1" (10 characters) matches an expected
  // "Sequence_12", but a given "Sequence_12" does not match an expected "Sequence_1".
  if (given == expected) return true;
  // Strict PHYLIP names keep the first 10 characters of a longer name.
  return given.size() == 10 && expected.size() > 10 && expected.compare(0, 10, given) == 0;
}

}  // namespace

std::vector<Replicate> parseReplicates(std::string_view text, const std::string &source,
                                       const ReadOptions &options, int expectedRows,
                                       int expectedCols,
                                       const std::vector<std::string> &alignmentNames) {
  const Lines lines = splitLines(text);
  const std::size_t first = firstNonBlank(lines);
  if (first == lines.size()) fail(source, {0, "no replicates: the input is empty"});
  const Line &top = lines[first];
  if (options.format == Format::Fasta ||
      (options.format == Format::Auto && startsFasta(top.text))) {
    fail(source,
         {top.number, "replicate files are read in the native or PHYLIP layout, not FASTA"});
  }
  if (options.format == Format::Nexus || options.format == Format::Clustal) {
    fail(source, {0, "replicate files are read in the native or PHYLIP layout"});
  }
  const int n = expectedRows;
  const long long length = expectedCols;
  // Returns only when the line is a header with the expected counts; the code after each fail call
  // relies on fail not returning. The prefix is empty for the top line, where the layout is not
  // yet known.
  auto checkCounts = [&](const Line &line, const std::string &prefix) {
    const auto header = parseHeader(line.text, false);
    if (!header) {
      fail(source,
           {line.number,
            "expected a header line with the number of sequences and the number of columns"},
           prefix);
    }
    if (header->rows != n || header->cols != length) {
      fail(source,
           {line.number, "the header announces " + counted(header->rows, "sequence") + " of " +
                             counted(header->cols, "column") + "; the alignment has " +
                             counted(n, "sequence") + " of " + counted(length, "column")},
           prefix);
    }
  };
  checkCounts(top, "");

  // A line of exactly two integers starts a replicate of its own.
  std::vector<std::size_t> starts{first};
  // The top line is already a start, accepted by the other mode of parseHeader, so the stricter
  // test begins one line below it.
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    if (parseHeader(lines[i].text, true)) starts.push_back(i);
  }

  std::vector<Reading> readings;
  auto prefixOf = [](std::size_t k) { return "replicate " + std::to_string(k + 1) + ": "; };
  if (starts.size() > 1) {
    for (std::size_t k = 0; k < starts.size(); ++k) {
      // A replicate may not read past the next header. With starts at 0, 5 and 10, the second
      // reading covers indexes 6 to 9.
      const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : lines.size();
      if (k > 0) checkCounts(lines[starts[k]], prefixOf(k));
      Reading rd =
          readAfterHeader(lines, starts[k] + 1, end, n, length, options, options.format, true);
      if (rd.failure) fail(source, *rd.failure, prefixOf(k));
      readings.push_back(std::move(rd));
    }
  } else {
    // One header: the replicates back to back in the native layout, or a
    // single replicate in any layout.
    std::optional<Problem> streamFailure;
    std::size_t failedAt = 0;
    if (!isPhylip(options.format)) {
      std::size_t i = first + 1;
      for (;;) {
        while (i < lines.size() && isBlank(lines[i].text)) ++i;
        if (i == lines.size()) break;
        Reading rd = readNative(lines, i, lines.size(), n, length, options, true);
        if (rd.failure) {
          streamFailure = rd.failure;
          // The count of finished readings is the index of the one that failed: after two good
          // replicates it is 2, and the message says "replicate 3: ".
          failedAt = readings.size();
          break;
        }
        i = rd.next;
        readings.push_back(std::move(rd));
      }
      if (!streamFailure && readings.empty())
        fail(source, {top.number, "no replicate after the header"});
    }
    // Reads everything below the header again as a single replicate. Auto falls back to PHYLIP
    // here, while a requested PHYLIP format comes straight here with no stream failure set.
    if (streamFailure || isPhylip(options.format)) {
      Reading one =
          readAfterHeader(lines, first + 1, lines.size(), n, length, options,
                          isPhylip(options.format) ? options.format : Format::Phylip, true);
      const bool useStream =
          options.format == Format::Native ||
          (streamFailure && one.failure && streamFailure->line >= one.failure->line);
      if (useStream) fail(source, *streamFailure, prefixOf(failedAt));
      if (one.failure) fail(source, *one.failure);
      // Replicates completed before the stream failed belong to the rejected layout and must not
      // be mixed with the single reading.
      readings.clear();
      readings.push_back(std::move(one));
    }
  }

  std::vector<Replicate> replicates;
  replicates.reserve(readings.size());
  const bool fromAlignment = !alignmentNames.empty();
  for (std::size_t k = 0; k < readings.size(); ++k) {
    Reading &rd = readings[k];
    // Checked this late so that a bad character noted in a discarded stream reading is not
    // reported.
    if (rd.badChar) fail(source, *rd.badChar, prefixOf(k));
    for (std::size_t r = 0; r < rd.names.size(); ++r) {
      if (!rd.named[r]) continue;
      // Stays null when the reference has no name for this row, and then whatever name the
      // replicate gives is accepted.
      const std::string *expected = nullptr;
      if (fromAlignment) {
        if (r < alignmentNames.size()) expected = &alignmentNames[r];
      } else if (readings[0].named[r]) {
        expected = &readings[0].names[r];
      }
      if (expected != nullptr && !nameMatches(rd.names[r], *expected)) {
        fail(source,
             {rd.nameLine[r], "sequence " + std::to_string(r + 1) + " is named " +
                                  quoted(rd.names[r]) + " where " +
                                  (fromAlignment ? "the alignment" : "the first replicate") +
                                  " has " + quoted(*expected) +
                                  "; replicates keep the alignment's sequences in the same order"},
             prefixOf(k));
      }
    }
    // Only the rows are moved out; the names of readings[0] must stay intact, since later
    // replicates may be compared with them.
    replicates.push_back(Replicate{static_cast<int>(k), std::move(rd.rows)});
  }
  return replicates;
}

std::vector<Replicate> readReplicates(const std::string &path, const ReadOptions &options,
                                      int expectedRows, int expectedCols,
                                      const std::vector<std::string> &alignmentNames) {
  // The string from readSource lives until this return expression ends, so the line views into it
  // hold throughout the parse.
  return parseReplicates(readSource(path), sourceName(path), options, expectedRows, expectedCols,
                         alignmentNames);
}

}  // namespace brenvik::driver

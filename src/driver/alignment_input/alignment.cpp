/*
 * Turns alignment text into a checked Alignment and translates between formats and their
 * command-line words. Parsing settles the format first, hands the input to the matching reader,
 * then applies the same final checks to whatever Reading comes back. Problems found here go
 * through fail, which must not return: later lines use values that the failed test found missing.
 */
#include "driver/alignment_input/alignment.h"

#include <optional>
#include <utility>

#include "driver/alignment_input/clustal.h"
#include "driver/alignment_input/fasta_reader.h"
#include "driver/alignment_input/format_detection.h"
#include "driver/alignment_input/nexus.h"
#include "driver/alignment_input/reading.h"
#include "driver/alignment_input/source.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver {

using namespace input;

namespace {

// Compares each row with the rows before it and reports the later one's line. With names A, B, A
// the clash shows at r = 2, q = 0 and is reported as rows 1 and 3.
void checkDistinctNames(const Reading &rd, const std::string &source) {
  for (std::size_t r = 1; r < rd.names.size(); ++r) {
    for (std::size_t q = 0; q < r; ++q) {
      if (rd.names[q] == rd.names[r]) {
        fail(source,
             {rd.nameLine[r], "the name " + quoted(rd.names[r]) +
                                  " is given to two sequences (rows " + std::to_string(q + 1) +
                                  " and " + std::to_string(r + 1) + "); names must be distinct"});
      }
    }
  }
}

}  // namespace

Alignment parseAlignment(std::string_view text, const std::string &source,
                         const ReadOptions &options) {
  const Lines lines = splitLines(text);
  const std::size_t first = firstNonBlank(lines);
  // Must precede the access to lines[first], which would be out of range for empty or all-blank
  // input.
  if (first == lines.size()) fail(source, {0, "no alignment: the input is empty"});
  const Line &top = lines[first];

  Format format = options.format;
  if (format == Format::Auto) {
    format = formatNamedByContent(text, top.text);
    // Format may stay Auto past this point: the header numbers alone do not settle the layout, so
    // readAfterHeader receives Auto and chooses.
    if (format == Format::Auto && !parseHeader(top.text, false)) {
      fail(source, {top.number,
                    "cannot tell the format: expected a header line with the numbers of sequences "
                    "and columns (PHYLIP or the native layout), a FASTA '>' line, \"#NEXUS\" or "
                    "a CLUSTAL header"});
    }
  }

  std::optional<Reading> rd;
  if (format == Format::Fasta) {
    rd = readFasta(lines, options);
  } else if (format == Format::Nexus) {
    rd = readRawRows(readNexusRows(text, source), options, "NEXUS");
  } else if (format == Format::Clustal) {
    rd = readRawRows(readClustalRows(text, source), options, "Clustal");
  } else {
    const auto header = parseHeader(top.text, false);
    if (!header) {
      fail(source,
           {top.number,
            "expected a header line with the number of sequences and the number of columns"});
    }
    if (auto bad = checkHeader(*header, top.number)) fail(source, *bad);
    rd = readAfterHeader(lines, first + 1, lines.size(), static_cast<int>(header->rows),
                         header->cols, options, format, false);
    // A failure tied to a line may only be a symptom, so a name containing a space and then wrong
    // header counts are tried as explanations before the reader's own message is used below.
    if (rd->failure && rd->failure->line != 0) {
      if (auto spaced = nameWithSpace(lines, first, *header)) fail(source, *spaced);
      if (auto mismatch = headerMismatch(lines, first, *header)) fail(source, *mismatch);
    }
  }
  // A layout failure outranks a refused character.
  if (rd->failure) fail(source, *rd->failure);
  if (rd->badChar) fail(source, *rd->badChar);
  checkDistinctNames(*rd, source);
  // For header-led input the reader knows which layout fitted, so its answer is returned.
  // Otherwise format is already exact: Auto on a FASTA file became Fasta above.
  const bool byLayout = format == Format::Auto || format == Format::Native || isPhylip(format);
  return Alignment{std::move(rd->names), std::move(rd->rows), byLayout ? rd->format : format,
                   rd->read};
}

std::vector<std::string> readingNotes(const ReadAsOther &read) {
  std::vector<std::string> notes;
  if (read.uracilsAsT > 0) {
    notes.push_back("read " + std::to_string(read.uracilsAsT) + " U as T (RNA is scored as DNA)");
  }
  std::vector<std::string> counts;
  for (char c : kUnknownCharacters) {
    // The cast keeps the index non-negative where char is signed.
    const long long n = read.asGap[static_cast<unsigned char>(c)];
    if (n > 0) counts.push_back(std::to_string(n) + " " + c);
  }
  if (!counts.empty()) {
    notes.push_back("read " + listed(counts) + " as gaps (" + kUnknownAsGapOption + ")");
  }
  return notes;
}

namespace {

const FormatNames &namesOf(Format format) {
  for (const FormatNames &n : kFormatNames) {
    if (n.format == format) return n;
  }
  // A value outside the table falls back to the first entry, Auto.
  return kFormatNames[0];
}

}  // namespace

std::string formatValue(Format format) { return namesOf(format).value; }

std::string formatTitle(Format format) { return namesOf(format).title; }

// Matching is exact, including case: "PHYLIP" gives Auto, just as "auto" does, so the result alone
// cannot reveal an unknown value.
Format formatNamed(const std::string &value) {
  for (const FormatNames &n : kFormatNames) {
    if (n.value == value) return n.format;
  }
  return Format::Auto;
}

std::vector<std::string> formatValues() {
  std::vector<std::string> out;
  for (const FormatNames &n : kFormatNames) out.emplace_back(n.value);
  return out;
}

Alignment readAlignment(const std::string &path, const ReadOptions &options) {
  return parseAlignment(readSource(path), sourceName(path), options);
}

}  // namespace brenvik::driver

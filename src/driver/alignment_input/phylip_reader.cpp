/*
 * Reads PHYLIP rows in two arrangements into a Reading. The interleaved reader deals the non-blank
 * lines out to the rows in turn, so the position of a line decides its row; the sequential reader
 * fills one row to the header's length and only then looks for the next name. Both take a name
 * from the first line of a row, refuse that line when it starts with a blank, and stop as soon as
 * append reports a row that is too long.
 */
#include "driver/alignment_input/phylip_reader.h"

#include <utility>

#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

namespace {

// The problem of a line that starts with blanks where sequence `row` (from
// 0) should start with its name: such a line continues a sequence (as
// PHYLIP's own tools indent the continuation lines of their sequential
// output), it never starts one.
std::string blankLedStart(std::size_t row) {
  return "the line starts with blanks where sequence " + std::to_string(row + 1) +
         " should start with its name";
}

// PHYLIP name and the sequence text that follows it on its line.
std::pair<std::string_view, std::string_view> splitName(std::string_view text, bool relaxed) {
  // A strict name is cut at 10 characters whatever they are: ABCDEFGHIJACGT gives the name
  // ABCDEFGHIJ and the text ACGT, where a relaxed name takes the whole word.
  if (relaxed) return firstWord(text);
  if (text.size() <= 10) return {text, {}};
  return {text.substr(0, 10), text.substr(10)};
}

}  // namespace

Reading readInterleaved(const Lines &lines, std::size_t begin, std::size_t end, int n,
                        long long length, const ReadOptions &options, bool relaxed) {
  Reading rd(n, length, options);
  rd.next = end;
  std::vector<std::size_t> data;
  for (std::size_t i = begin; i < end; ++i) {
    if (!isBlank(lines[i].text)) data.push_back(i);
  }
  // Past this check every row has a line of its own to take its name from.
  if (data.size() < static_cast<std::size_t>(n)) {
    rd.fails(lastLineNumber(lines, end), "expected " + std::to_string(n) +
                                             " sequence lines after the header, found " +
                                             std::to_string(data.size()));
    return rd;
  }
  for (std::size_t j = 0; j < data.size(); ++j) {
    const Line &line = lines[data[j]];
    // With n = 3, the line at j = 7 is the second of the third block and goes to row 1.
    const std::size_t row = j % static_cast<std::size_t>(n);
    std::string_view seq = line.text;
    if (j < static_cast<std::size_t>(n)) {
      if (isSpace(line.text.front())) {
        rd.fails(line.number, blankLedStart(j));
        return rd;
      }
      auto [name, rest] = splitName(line.text, relaxed);
      rd.setName(row, name, line.number);
      seq = rest;
    }
    if (!rd.append(row, seq, line.number)) return rd;
  }
  const std::size_t tail = data.size() % static_cast<std::size_t>(n);
  if (tail != 0) {
    // A partial block is reported only after every line has been consumed, so the reading counts
    // as having reached the end.
    rd.atEnd = true;
    rd.fails(lines[data.back()].number, "the last block has " + std::to_string(tail) +
                                            " lines; every block has one line per sequence (" +
                                            std::to_string(n) + ")");
    return rd;
  }
  rd.checkLengths();
  return rd;
}

Reading readSequential(const Lines &lines, std::size_t begin, std::size_t end, int n,
                       long long length, const ReadOptions &options, bool relaxed) {
  Reading rd(n, length, options);
  std::size_t i = begin;
  auto skipBlank = [&] {
    while (i < end && isBlank(lines[i].text)) ++i;
  };
  for (int r = 0; r < n; ++r) {
    const auto row = static_cast<std::size_t>(r);
    skipBlank();
    if (i == end) {
      rd.atEnd = true;
      rd.fails(lastLineNumber(lines, end), "the input ends after " + std::to_string(r) +
                                               " of the " + std::to_string(n) + " sequences");
      return rd;
    }
    if (isSpace(lines[i].text.front())) {
      rd.fails(lines[i].number, blankLedStart(row));
      return rd;
    }
    auto [name, rest] = splitName(lines[i].text, relaxed);
    rd.setName(row, name, lines[i].number);
    if (!rd.append(row, rest, lines[i].number)) return rd;
    ++i;
    // A row that would grow too long is refused in append, so this loop ends with exactly `length`
    // characters; a row completed on its name line takes no further lines.
    while (static_cast<long long>(rd.rows[row].size()) < length) {
      skipBlank();
      if (i == end) {
        // The rows before this one are complete, so the length check blames this row and not the
        // unread ones after it.
        rd.checkLengths();
        return rd;
      }
      if (!rd.append(row, lines[i].text, lines[i].number)) return rd;
      ++i;
    }
  }
  skipBlank();
  rd.next = i;
  if (i < end) {
    rd.fails(lines[i].number, "a line after the last sequence: every sequence already has its " +
                                  std::to_string(length) + " columns");
  }
  return rd;
}

}  // namespace brenvik::driver::input

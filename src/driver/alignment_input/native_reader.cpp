/*
 * Reads blocks of n consecutive row lines, with blank lines allowed around blocks but not inside
 * them, into one Reading. The first block gives the names, and every block, the first included,
 * gives sequence text. A fault of structure ends the read at once, while a row left short shows up
 * only in the final length check.
 */
#include "driver/alignment_input/native_reader.h"

#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

Reading readNative(const Lines &lines, std::size_t begin, std::size_t end, int n, long long length,
                   const ReadOptions &options, bool stream) {
  Reading rd(n, length, options);
  std::size_t i = begin;
  int block = 0;
  for (;;) {
    while (i < end && isBlank(lines[i].text)) ++i;
    if (i == end) break;
    if (block > 0 && rd.allComplete()) {
      if (stream) break;
      rd.fails(lines[i].number, "a line after the last block: every sequence already has its " +
                                    std::to_string(length) + " columns");
      return rd;
    }
    for (int r = 0; r < n; ++r) {
      if (i == end || isBlank(lines[i].text)) {
        rd.fails(i == end ? lastLineNumber(lines, end) : lines[i].number,
                 "block " + std::to_string(block + 1) + " has " + counted(r, "row line") +
                     "; expected " + std::to_string(n) + ", one per sequence");
        return rd;
      }
      const Line &line = lines[i];
      const auto row = static_cast<std::size_t>(r);
      if (block == 0) rd.setName(row, line.text.substr(0, 10), line.number);
      // The name field is 10 characters and the eleventh is passed over, so a line of 14
      // characters offers its last 3 to the row.
      if (line.text.size() > 11) {
        if (!rd.append(row, line.text.substr(11), line.number)) return rd;
      } else {
        // Nothing to add, but the line is recorded so that a later message on a short row points
        // here.
        rd.touch(row, line.number);
      }
      ++i;
    }
    ++block;
    if (stream && rd.allComplete()) break;
  }
  rd.next = i;
  if (block == 0) {
    rd.fails(lastLineNumber(lines, end), "no sequence lines after the header");
    return rd;
  }
  rd.checkLengths();
  return rd;
}

}  // namespace brenvik::driver::input

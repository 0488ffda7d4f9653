/*
 * Reads FASTA lines into one Reading in a single pass, then checks the collected rows against each
 * other. A '>' line opens a row and later lines extend the last one, so sequence text ahead of any
 * '>' is refused. The first failure found here is recorded in the Reading, which is returned at
 * once.
 */
#include "driver/input/fasta_reader.h"

#include "driver/input/alignment.h"
#include "driver/input/text_lines.h"

namespace brenvik::driver::input {

Reading readFasta(const Lines &lines, const ReadOptions &options) {
  Reading rd(0, -1, options);
  rd.next = lines.size();
  for (const Line &line : lines) {
    if (isBlank(line.text) || line.text.front() == ';') continue;
    if (line.text.front() == '>') {
      // Checked before addRow, so the row beyond the limit is never created.
      if (static_cast<int>(rd.rows.size()) == kMaxAlignmentRows) {
        rd.fails(line.number, "a sequence more than the " + std::to_string(kMaxAlignmentRows) +
                                  " that an alignment may have");
        return rd;
      }
      rd.addRow();
      rd.setName(rd.rows.size() - 1, firstWord(line.text.substr(1)).first, line.number);
      continue;
    }
    if (rd.rows.empty()) {
      rd.fails(line.number, "expected a '>' line naming the first sequence");
      return rd;
    }
    rd.append(rd.rows.size() - 1, line.text, line.number);
  }
  if (rd.rows.size() < 2) {
    rd.fails(0, "FASTA input with " + std::to_string(rd.rows.size()) + " sequence" +
                    (rd.rows.size() == 1 ? "" : "s") + "; an alignment has 2 to " +
                    std::to_string(kMaxAlignmentRows));
    return rd;
  }
  for (std::size_t r = 0; r < rd.rows.size(); ++r) {
    // Must precede the length comparison: rows that are all empty would pass as equal.
    if (rd.rows[r].empty()) {
      rd.fails(rd.nameLine[r], "sequence " + quoted(rd.names[r]) + " is empty");
      return rd;
    }
    if (rd.rows[r].size() != rd.rows[0].size()) {
      rd.fails(rd.nameLine[r], "sequence " + quoted(rd.names[r]) + " has " +
                                   std::to_string(rd.rows[r].size()) + " columns but " +
                                   quoted(rd.names[0]) + " has " +
                                   std::to_string(rd.rows[0].size()) +
                                   "; the rows of an alignment have equal lengths");
      return rd;
    }
  }
  return rd;
}

}  // namespace brenvik::driver::input

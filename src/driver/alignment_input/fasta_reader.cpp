/*
 * Reads FASTA in one pass in which a '>' line opens a row and each sequence line goes to the row
 * opened last. A problem is recorded in the returned Reading, which ends the pass early, rather
 * than thrown from here.
 */
#include "driver/alignment_input/fasta_reader.h"

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

Reading readFasta(const Lines &lines, const ReadOptions &options) {
  Reading rd(0, -1, options);
  rd.next = lines.size();
  for (const Line &line : lines) {
    // The blank test comes first because front() needs a character.
    if (isBlank(line.text) || line.text.front() == ';') continue;
    if (line.text.front() == '>') {
      // Checked before the row is added, so exactly kMaxAlignmentRows sequences still pass.
      if (static_cast<int>(rd.rows.size()) == kMaxAlignmentRows) {
        rd.fails(line.number, "a sequence more than the " + std::to_string(kMaxAlignmentRows) +
                                  " that an alignment may have");
        return rd;
      }
      const std::string_view name = firstWord(line.text.substr(1)).first;
      if (name.empty()) {
        rd.fails(line.number, "a '>' line without a name; every sequence needs one");
        return rd;
      }
      rd.addRow();
      rd.setName(rd.rows.size() - 1, name, line.number);
      continue;
    }
    if (rd.rows.empty()) {
      rd.fails(line.number, "expected a '>' line naming the first sequence");
      return rd;
    }
    rd.append(rd.rows.size() - 1, line.text, line.number);
  }
  checkShape(rd, "FASTA");
  return rd;
}

}  // namespace brenvik::driver::input

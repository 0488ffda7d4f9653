// The checkpoint of the alignment's exact search (engines/exact/exact.h,
// ExactCheckpoint) in the run directory: which units of its split are
// searched to their end, the trees kept, the best score and the proven lower
// bound, so that --resume goes on with what was left. Written whole (a
// temporary file renamed over it) about every minute and when the search is
// cut short; removed when the search ends.
//
// Layout (text, one item per line, lines end with "\n"):
//   brenvik checkpoint 1
//   digest <16 hexadecimal digits: the alignment's, as results.txt records it>
//   rows <sequences>
//   columns <columns>
//   keep-within <D>
//   best <score of the best tree met, or - when none>
//   lower-bound <no tree scores below it>
//   explored <partial histories explored up to now>
//   done <count>
//   unit <position>,<half> <position>,<half> ...     (count lines: the
//                                                   reductions of each unit
//                                                   done; "unit" alone: the
//                                                   whole search)
//   left <count>
//   part <position>,<half> ...                      (count lines: when the
//                                                   search was cut short,
//                                                   what it had left of the
//                                                   units it had begun)
//   kept <count>
//   tree <score> <position>,<half> ...              (count lines: each tree
//                                                   kept, its score and its
//                                                   complete history)
//   end <16 hexadecimal digits: digestText of the text above this line>
// The search checks the units and the trees against the alignment when it
// takes them up (CheckpointMismatch).
#ifndef BRENVIK_DRIVER_RESULTS_CHECKPOINT_FILE_H
#define BRENVIK_DRIVER_RESULTS_CHECKPOINT_FILE_H

#include <stdexcept>
#include <string>

#include "engines/exact/exact.h"

namespace brenvik::driver {

// What search a checkpoint belongs to.
struct CheckpointOwner {
  std::string digest;  // the alignment's digest (RunParameters::inputDigest)
  int rows = 0;
  int columns = 0;
  int keepWithin = 0;
};

struct CheckpointContents {
  CheckpointOwner owner;
  ExactCheckpoint state;
};

// A checkpoint that cannot be read or written; what() names the file and,
// for a damaged file, the line.
class CheckpointFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string formatCheckpoint(const CheckpointOwner &owner, const ExactCheckpoint &state);

// Reads a checkpoint strictly: any fault (a line out of place, a number out
// of range, a count that the lines do not match, a reduction that is not one
// of `rows` rows, an end digest that does not match) throws
// CheckpointFileError naming `source` and the line.
CheckpointContents parseCheckpoint(const std::string &text, const std::string &source);
CheckpointContents readCheckpointFile(const std::string &path);
void writeCheckpointFile(const std::string &path, const CheckpointOwner &owner,
                         const ExactCheckpoint &state);

// The first way in which a checkpoint made for `recorded` does not belong to
// the search of `asked`, as a sentence ("it was made for another
// alignment"); empty when it belongs.
std::string checkpointMismatch(const CheckpointOwner &recorded, const CheckpointOwner &asked);

}  // namespace brenvik::driver

#endif

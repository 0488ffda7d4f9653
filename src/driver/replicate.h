// What the driver hands to a search and gets back, whichever way the search
// runs (threads in this process, or brenvik_slave workers over PVM).
#ifndef BRENVIK_DRIVER_REPLICATE_H
#define BRENVIK_DRIVER_REPLICATE_H

#include <string>
#include <vector>

namespace brenvik::driver {

// The index under which the search of the alignment itself is handed out
// and recorded, beside the replicates 0, 1, ...
inline constexpr int kAlignmentIndex = -1;

// One alignment to search: nrows rows of ncols characters (A C G T - only,
// capitals), row r being the r-th copy along the chromosome.
struct Replicate {
  int index = -1;                 // replicate number, from 0
  std::vector<std::string> rows;
};

// One complete tree of the best-tree list, as the result message carries it.
struct TreeArrays {
  std::vector<int> nodes;     // parent of each of the 2T-1 slots, -1 for the root
  std::vector<int> children;  // first and second child of each slot, in pairs
};

// The answer for one replicate.
struct ReplicateResult {
  int index = -1;                 // replicate number
  int score = 0;                  // the lowest parsimony score (minpars)
  std::vector<TreeArrays> trees;  // every tree of that score, best-tree list order
};

}  // namespace brenvik::driver

#endif

// near.tsv: every tree of the alignment within --keep-within D steps of the
// best, one per line, tab-separated: its score, its parenthesised form (as a
// line of best.trees) and its Newick form with the sequence names. Sorted by
// score, then in the canonical order of every tree list (the best trees
// first, in the order of best.trees).
#ifndef BRENVIK_DRIVER_OUTPUT_NEAR_FILE_H
#define BRENVIK_DRIVER_OUTPUT_NEAR_FILE_H

#include <string>
#include <vector>

#include "driver/replicate.h"

namespace brenvik::driver {

// The text of near.tsv for the alignment's result (canonical, of nrows rows):
// its first `maxTrees` lines (0: every line).
std::string nearTreesText(const ReplicateResult &alignment, int nrows,
                          const std::vector<std::string> &names, long long maxTrees = 0);

}  // namespace brenvik::driver

#endif

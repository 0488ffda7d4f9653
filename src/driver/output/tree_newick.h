// Newick files of a run's trees: the replicates' best trees for tools that
// read tree weights, and trees with their parsimony branch lengths.
#ifndef BRENVIK_DRIVER_OUTPUT_TREE_NEWICK_H
#define BRENVIK_DRIVER_OUTPUT_TREE_NEWICK_H

#include <optional>
#include <string>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/consensus.h"
#include "driver/trees/split_shares.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver {

// The weight of one of k tied trees as a tree-weight comment, "[0.333333]"
// (six decimals, as consensus programs read it; a fraction such as 1/3 is
// refused by them), or empty for k = 1.
std::string treeWeightText(std::size_t k);

// Every replicate's best trees in Newick with the sequence names, one per
// line, replicates in the order given and each one's trees in list order; a
// replicate with k > 1 trees gives each the weight 1/k before its ';'.
std::string bootstrapNewick(const std::vector<ReplicateResult> &replicates,
                            const std::vector<std::string> &names);

// Each tree of `list` in Newick with the sequence names and its ACCTRAN
// branch lengths over `rows` (trees/branch_lengths.h), one per line.
std::string newickListWithLengths(const TreeList &list, const std::vector<std::string> &names,
                                  const std::vector<std::string> &rows);

// The consensus trees of a run, in Newick with a line end, each empty when it
// is not made: the majority-rule consensus of the replicates' best trees
// counted in `replicates` (with support labels; made when they have weight)
// and the strict consensus of the alignment's best trees (made when there
// are several). The trees themselves beside them, for other formats.
struct ConsensusTrees {
  std::string majority;
  std::string strict;
  std::optional<Consensus> majorityTree;
  std::optional<Consensus> strictTree;
};
ConsensusTrees consensusTrees(const std::vector<TreeArrays> &bestTrees,
                              const SplitShares &replicates, const std::vector<std::string> &names);

}  // namespace brenvik::driver

#endif

/*
 * Turns a run's trees into Newick text held in strings: weighted replicate trees, trees with
 * branch lengths, and consensus trees. Rows are matched to sequences by position in the names,
 * whose count also serves as the number of leaves.
 */
#include "driver/output/tree_newick.h"

#include <cstdio>

#include "driver/output/newick.h"
#include "driver/trees/branch_lengths.h"
#include "driver/trees/consensus.h"

namespace brenvik::driver {

std::string treeWeightText(std::size_t k) {
  // One tree or none needs no weight, which also keeps zero out of the division below.
  if (k <= 1) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%.6f]", 1.0 / static_cast<double>(k));
  return buf;
}

std::string bootstrapNewick(const std::vector<ReplicateResult> &replicates,
                            const std::vector<std::string> &names) {
  const int nrows = static_cast<int>(names.size());
  std::string out;
  for (const ReplicateResult &r : replicates) {
    const std::string weight = treeWeightText(r.trees.size());
    for (const TreeArrays &arrays : r.trees) {
      // The rebuilt tree is a temporary that lives until this statement ends, long enough for the
      // raw pointer.
      std::string newick = newickOfTree(treeFromArrays(arrays, nrows).get(), names);
      newick.insert(newick.size() - 1, weight);  // before the ';'
      out += newick + "\n";
    }
  }
  return out;
}

std::string newickListWithLengths(const TreeList &list, const std::vector<std::string> &names,
                                  const std::vector<std::string> &rows) {
  std::string out;
  for (std::size_t k = 0; k < list.size(); ++k) {
    // The empty braces leave the nodes unlabelled, so the lengths land in the fourth argument.
    const tree *t = list.at(k);
    out += newickOfTree(t, names, {}, acctranBranchLengths(t, rows)) + "\n";
  }
  return out;
}

ConsensusTrees consensusTrees(const std::vector<TreeArrays> &bestTrees,
                              const SplitShares &replicates,
                              const std::vector<std::string> &names) {
  const int nrows = static_cast<int>(names.size());
  ConsensusTrees out;
  if (replicates.weight() > 0) {
    out.majorityTree = majorityRuleConsensus(replicates, nrows);
    out.majority = consensusNewick(*out.majorityTree, names, true);
  }
  // A single best tree would be its own strict consensus, so two are the least that make one.
  if (bestTrees.size() > 1) {
    out.strictTree = strictConsensus(bestTrees, nrows);
    out.strict = consensusNewick(*out.strictTree, names, false);
  }
  return out;
}

}  // namespace brenvik::driver

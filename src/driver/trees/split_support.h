// Support of the splits of a best tree (the first of the alignment's, the
// reference tree, or any other drawn) over the replicates, read from their
// split shares (split_shares.h): each replicate's k best trees share one
// vote, 1/k each, and a tree votes once for each split it has.
#ifndef BRENVIK_DRIVER_TREES_SPLIT_SUPPORT_H
#define BRENVIK_DRIVER_TREES_SPLIT_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/split_shares.h"
#include "driver/trees/support_percent.h"

namespace brenvik::driver {

// One split of the unrooted tree with both sides of 2 or more sequences.
struct SplitSupport {
  int node = 0;            // an internal slot of the tree that makes it
  std::uint64_t mask = 0;  // bit r: row r lies on the side away from row 0
  std::vector<bool> away;  // away[r]: row r lies on the side away from row 0
  SupportPercent support;  // in percent of the replicates
};

struct SupportReport {
  std::int64_t replicates = 0;  // the weight of the shares: replicates with trees
  // Each split once, in pre-order of the tree (first child first).
  std::vector<SplitSupport> splits;
  // For every slot of the tree: the support of the internal node, or none for
  // the root, the leaves and a node next to the root whose split has a single
  // sequence on one side.
  std::vector<std::optional<SupportPercent>> nodeSupport;
};

// The support label of every slot of the tree (supportLabel), empty where
// the node shows no support: the labels of the Newick and text trees.
std::vector<std::string> supportLabels(const SupportReport &report);

// The support of the splits of complete tree `tree` (nrows leaves) in
// `shares`. A split met at both children of the root is reported once, and
// shown at both.
SupportReport computeSupport(const TreeArrays &tree, const SplitShares &shares, int nrows);

}  // namespace brenvik::driver

#endif

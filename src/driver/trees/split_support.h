// Support of the splits of the reference tree (the first best tree of the
// alignment) over the replicates, counted by the module's split shares
// (support/split_shares.h): each replicate's k best trees share one vote, 1/k
// each, and a tree votes once for each split it has.
#ifndef BRENVIK_DRIVER_TREES_SPLIT_SUPPORT_H
#define BRENVIK_DRIVER_TREES_SPLIT_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/replicate.h"
#include "tree/tree.h"

namespace brenvik::driver {

// One split of the unrooted reference tree with both sides of 2 or more
// sequences.
struct SplitSupport {
  int node = 0;            // an internal slot of the reference tree that makes it
  std::uint64_t mask = 0;  // bit r: row r lies on the side away from row 0
  std::vector<bool> away;  // away[r]: row r lies on the side away from row 0
  double percent = 0.0;    // support, in percent of the replicates
};

struct SupportReport {
  int replicates = 0;
  // Each split once, in pre-order of the reference tree (first child first).
  std::vector<SplitSupport> splits;
  // For every slot of the reference tree: the support of the internal node
  // in percent, or none for the root, the leaves and a node next to the root
  // whose split has a single sequence on one side.
  std::vector<std::optional<double>> nodeSupport;
};

// The splits of complete tree t (2 to 64 leaves) with two or more sequences
// on each side, as sorted masks (splitMasks), each once. Two trees over the
// same leaves are the same unrooted tree exactly when these are equal.
std::vector<std::uint64_t> splitSetOf(const tree *t);

// A support as the outputs write it by a node: the percent rounded to a
// whole number ("87"), the same in the Newick labels and the picture.
std::string supportLabel(double percent);

// The support label of every slot of the reference tree (supportLabel), empty
// where the node shows no support: the labels of the Newick and text trees.
std::vector<std::string> supportLabels(const SupportReport &report);

// Counts the support of the splits of complete tree `reference` (nrows
// leaves) over `replicates`, taken in the order given (the table sums in
// that order, so callers pass them sorted by index for results that never
// depend on the order searches finished). A split met at both children of a
// tree's root (a tree whose root's children are both internal nodes) is that
// tree's split once, not twice.
SupportReport computeSupport(const tree *reference, const std::vector<ReplicateResult> &replicates,
                             int nrows);

}  // namespace brenvik::driver

#endif

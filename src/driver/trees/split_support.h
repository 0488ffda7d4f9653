// Support of the splits of the reference tree (the first best tree of the
// alignment) over the replicates, counted with the module's support table:
// each replicate's k best trees share one vote, 1/k each.
#ifndef BRENVIK_DRIVER_TREES_SPLIT_SUPPORT_H
#define BRENVIK_DRIVER_TREES_SPLIT_SUPPORT_H

#include <string>
#include <vector>

#include "driver/replicate.h"
#include "tree.h"

namespace brenvik::driver {

// One split of the unrooted reference tree with both sides of 2 or more
// sequences.
struct SplitSupport {
  int node = 0;            // an internal slot of the reference tree that makes it
  int code = 0;            // its canonical code (side away from row 0)
  std::vector<bool> away;  // away[r]: row r lies on the side away from row 0
  double percent = 0.0;    // support, in percent of the replicates
};

struct SupportReport {
  int replicates = 0;
  // Each split once, in pre-order of the reference tree (first child first).
  std::vector<SplitSupport> splits;
  // For every slot of the reference tree: the support label of the internal
  // node (rounded percent, e.g. "87"), or empty for the root, the leaves and
  // a node next to the root whose split has a single sequence on one side.
  std::vector<std::string> nodeLabels;
};

// Counts the support of the splits of complete tree `reference` (nrows
// leaves) over `replicates`, taken in the order given (the table sums in
// that order, so callers pass them sorted by index for results that never
// depend on the order searches finished). A split met at both children of a
// tree's root (a tree whose root's children are both internal nodes) is that
// tree's split once, not twice. Main thread only.
SupportReport computeSupport(const tree *reference, const std::vector<ReplicateResult> &replicates,
                             int nrows);

}  // namespace brenvik::driver

#endif

// Split support keyed by 64-bit leaf masks: the count that the driver's
// support of splits is made of, for up to 64 leaves.
//
// A split's mask has bit r set when the leaf of row r (leaf slot n-1+r of a
// tree of n leaves) lies on the side of the split away from row 0, so a leaf
// set and its complement share one mask; the root's split (every leaf on one
// side) is 0.
//
// The share count here differs from addTreeShares (splits.h) in one way: each
// replicate's k best trees share one vote, and a tree adds its 1/k to each
// distinct split it has once. In a tree whose root has two internal children
// both children make the same split; addTreeShares, as specified, counts that
// cell twice, while here the tree has that split once.
#ifndef BRENVIK_TREE_SUPPORT_SPLIT_SHARES_H
#define BRENVIK_TREE_SUPPORT_SPLIT_SHARES_H

#include <cstdint>
#include <unordered_map>

#include "tree/tree.h"

namespace brenvik {

// The largest leaf count whose splits fit a mask.
inline constexpr int kMaxMaskLeaves = 64;

// The mask of the split of every internal slot of complete tree t (2 to
// kMaxMaskLeaves leaves), written to masks[0..numintnodes-1]; masks[0], the
// root's, is 0. A tree of another leaf count, or that is not a complete
// binary tree, is refused as the module refuses (endWithMessage).
void splitMasks(const tree *t, std::uint64_t *masks);

// Votes for splits over replicates.
class SplitShares {
 public:
  // Adds one replicate's k >= 1 best trees (complete trees of one leaf count):
  // each adds 1/k to each distinct split it has, the root's empty split left
  // out. The sums are in double, in the order replicates are added.
  void addReplicate(tree *const *trees, int k);

  // The votes of the split of `mask`: 0 for a split never met.
  double votes(std::uint64_t mask) const;

 private:
  std::unordered_map<std::uint64_t, double> votes_;
};

}  // namespace brenvik

#endif

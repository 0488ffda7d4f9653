// Split support counted exactly, over 64-bit leaf masks: the one count that
// every support the driver writes is made of (the split support of the best
// trees, the majority-rule and strict consensus trees), for 2 to 64 rows.
//
// A split's mask has bit r set when row r (leaf slot nrows-1+r) lies on the
// side of the split away from row 0, so a leaf set and its complement share
// one mask; the root's split (every leaf on one side) is 0. A tree's split
// set is the masks of its internal slots with two or more rows on each side,
// each once: splits of one row against the rest belong to every tree, and a
// root whose two children are internal makes one split twice.
//
// Shares: a unit of weight (a replicate) is shared among its k trees, and
// each tree adds 1/k to each split of its set. The sums are exact fractions
// (GMP's mpq_class), so they do not depend on the order of the replicates,
// "more than half" is decided exactly, and every file is written from the
// same value (support_percent.h). The module's bipartition operations
// (tree.h) keep their own 32-bit table for their callers; the driver does not
// use them.
#ifndef BRENVIK_DRIVER_TREES_SPLIT_SHARES_H
#define BRENVIK_DRIVER_TREES_SPLIT_SHARES_H

#include <gmpxx.h>

#include <cstdint>
#include <map>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/support_percent.h"

namespace brenvik::driver {

// The largest row count whose splits fit a mask.
inline constexpr int kMaxMaskLeaves = 64;

// The mask of the split of every internal slot of complete tree `tree` of
// nrows (2 to kMaxMaskLeaves) leaves: element v for slot v, element 0 (the
// root's) being 0. Arrays that are no complete tree of nrows leaves
// (treeArraysProblem) and other row counts: std::invalid_argument.
std::vector<std::uint64_t> splitMasks(const TreeArrays &tree, int nrows);

// The rows below each internal slot of `tree` (bit r: row r), element 0
// (the root's) holding every row; the same checks as splitMasks. A rooted
// tree's clades.
std::vector<std::uint64_t> cladeMasks(const TreeArrays &tree, int nrows);

// The split set of `tree` (as splitMasks takes it), in increasing order. Two
// trees over the same rows are the same unrooted tree exactly when their
// split sets are equal.
std::vector<std::uint64_t> splitSet(const TreeArrays &tree, int nrows);

// Votes for splits over units of weight.
class SplitShares {
 public:
  // Adds one unit of weight shared among `trees` (complete trees of nrows
  // leaves): each adds 1/k to each split of its set. No trees add nothing,
  // not even weight.
  void addShared(const std::vector<TreeArrays> &trees, int nrows);

  // The same for trees given by their sets of masks, each mask once per set:
  // what a count keyed otherwise than by unrooted splits (rooted clades)
  // adds through.
  void addSharedMasks(const std::vector<std::vector<std::uint64_t>> &maskSets);

  // The same for a unit shared among `trees` trees of which holders[mask]
  // hold each mask: each holder adds 1/trees. What a cut list's counts
  // (CountedTrees) add through.
  void addCounted(const std::map<std::uint64_t, long long> &holders, long long trees);

  // The units added.
  std::int64_t weight() const { return weight_; }

  // The votes of the split of `mask`: 0 for a split never met.
  mpq_class votes(std::uint64_t mask) const;

  // The votes of `mask` in percent of the weight (0 when there is none).
  SupportPercent percent(std::uint64_t mask) const;

  // Whether the votes of `mask` are more than half of the weight.
  bool heldByMajority(std::uint64_t mask) const;

  // Whether every unit gave `mask` its whole vote (and there is weight).
  bool heldByAll(std::uint64_t mask) const;

  // Every split with votes, in increasing order of mask.
  std::vector<std::uint64_t> splits() const;

 private:
  std::int64_t weight_ = 0;
  std::map<std::uint64_t, mpq_class> votes_;
};

// The unrooted splits held by a cut list's counted trees, as holders of
// each split mask: each clade is a split, but a root whose two children
// have two or more rows each makes one split of them both, held once.
std::map<std::uint64_t, long long> countedSplits(const CountedTrees &counted, int nrows);

// The shares of the replicates' best trees: each replicate with trees weighs
// one, shared among them. The count does not depend on their order.
SplitShares replicateShares(const std::vector<ReplicateResult> &replicates, int nrows);

}  // namespace brenvik::driver

#endif

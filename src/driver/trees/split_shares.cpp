/*
 * Turns trees into bit masks of their splits and adds up, as exact fractions, how much of the
 * replicates' weight holds each split. Trees given one by one pass through splitSet and
 * addSharedMasks, while a replicate with ready counts passes through countedSplits; both end in
 * addCounted, which raises votes_ and weight_ together. The percent and majority queries read
 * those two.
 */
#include "driver/trees/split_shares.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "driver/trees/tree_records.h"

namespace brenvik::driver {

std::vector<std::uint64_t> cladeMasks(const TreeArrays &tree, int nrows) {
  if (nrows < 2 || nrows > kMaxMaskLeaves) {
    throw std::invalid_argument("split masks serve 2 to " + std::to_string(kMaxMaskLeaves) +
                                " rows, not " + std::to_string(nrows));
  }
  const std::string problem = treeArraysProblem(tree, nrows);
  if (!problem.empty()) throw std::invalid_argument(problem);
  return rowsBelow(tree.children, nrows);
}

std::vector<std::uint64_t> splitMasks(const TreeArrays &tree, int nrows) {
  std::vector<std::uint64_t> masks = cladeMasks(tree, nrows);
  // Slot 0 is the root, so its mask holds all rows. With 4 rows, 0011 flips to 1100, and the
  // root's own mask flips to 0, which splitSet drops by size.
  const std::uint64_t all = masks[0];
  for (std::uint64_t &mask : masks) {
    if ((mask & 1) != 0) mask ^= all;  // the side away from row 0
  }
  return masks;
}

std::vector<std::uint64_t> splitSet(const TreeArrays &tree, int nrows) {
  std::vector<std::uint64_t> set;
  for (std::uint64_t mask : splitMasks(tree, nrows)) {
    const int away = std::popcount(mask);
    if (away >= 2 && nrows - away >= 2) set.push_back(mask);
  }
  // The root's two children give the same mask after the flip; without the removal one tree would
  // count twice for that split.
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

void SplitShares::addShared(const std::vector<TreeArrays> &trees, int nrows) {
  std::vector<std::vector<std::uint64_t>> sets;
  sets.reserve(trees.size());
  for (const TreeArrays &t : trees) sets.push_back(splitSet(t, nrows));
  addSharedMasks(sets);
}

void SplitShares::addSharedMasks(const std::vector<std::vector<std::uint64_t>> &maskSets) {
  // An empty set list adds no weight, so a replicate without trees does not lower the percentages.
  if (maskSets.empty()) return;
  // Whole counts first, then one fraction per mask: count/k.
  std::map<std::uint64_t, long> holders;
  for (const std::vector<std::uint64_t> &set : maskSets) {
    for (std::uint64_t mask : set) ++holders[mask];
  }
  std::map<std::uint64_t, long long> counts(holders.begin(), holders.end());
  addCounted(counts, static_cast<long long>(maskSets.size()));
}

void SplitShares::addCounted(const std::map<std::uint64_t, long long> &holders, long long trees) {
  if (trees <= 0) return;
  const mpz_class k(std::to_string(trees));
  for (const auto &[mask, count] : holders) {
    if (count == 0) continue;
    mpq_class share(mpz_class(std::to_string(count)), k);
    // GMP's rational arithmetic needs lowest terms: 2 of 4 trees becomes 1/2 before it is added.
    share.canonicalize();
    votes_[mask] += share;
  }
  // One per call, however many trees shared the vote and even when no split was held.
  ++weight_;
}

mpq_class SplitShares::votes(std::uint64_t mask) const {
  const auto it = votes_.find(mask);
  return it == votes_.end() ? mpq_class(0) : it->second;
}

SupportPercent SplitShares::percent(std::uint64_t mask) const {
  if (weight_ == 0) return SupportPercent();
  return SupportPercent(votes(mask) / weight_);
}

// Strictly more than half: 2 votes of weight 4 fail, as does everything at weight 0.
bool SplitShares::heldByMajority(std::uint64_t mask) const { return 2 * votes(mask) > weight_; }

bool SplitShares::heldByAll(std::uint64_t mask) const {
  // Without the weight test, every mask would pass on empty shares, as 0 equals 0.
  return weight_ > 0 && votes(mask) == weight_;
}

std::vector<std::uint64_t> SplitShares::splits() const {
  std::vector<std::uint64_t> masks;
  for (const auto &[mask, votes] : votes_) masks.push_back(mask);
  return masks;
}

std::map<std::uint64_t, long long> countedSplits(const CountedTrees &counted, int nrows) {
  // Shifting a 64-bit value by 64 is undefined, so 64 rows take the full mask directly.
  const std::uint64_t all = nrows >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << nrows) - 1;
  auto splitOf = [all](std::uint64_t clade) { return (clade & 1) != 0 ? all ^ clade : clade; };
  auto twoEachSide = [nrows](std::uint64_t clade) {
    const int size = std::popcount(clade);
    return size >= 2 && size <= nrows - 2;
  };
  std::map<std::uint64_t, long long> holders;
  for (const auto &[clade, count] : counted.clades) {
    if (twoEachSide(clade)) holders[splitOf(clade)] += count;
  }
  // Both children of a root fall on one split and were added twice, so one count is taken back.
  // With 5 rows and 3 trees parted 00011 and 11100 at the root, 11100 gets 3 + 3 - 3 = 3. If one
  // child is a single row, neither was added and nothing is subtracted.
  for (const auto &[first, count] : counted.roots) {
    if (twoEachSide(first)) holders[splitOf(first)] -= count;
  }
  return holders;
}

SplitShares replicateShares(const std::vector<ReplicateResult> &replicates, int nrows) {
  SplitShares shares;
  for (const ReplicateResult &r : replicates) {
    if (r.counted) {
      shares.addCounted(countedSplits(*r.counted, nrows), r.counted->trees);
    } else {
      shares.addShared(r.trees, nrows);
    }
  }
  return shares;
}

}  // namespace brenvik::driver

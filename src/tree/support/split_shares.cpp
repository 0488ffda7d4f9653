#include "tree/support/split_shares.h"

#include <algorithm>
#include <vector>

#include "tree/model/failure.h"

namespace brenvik {

namespace {

constexpr int kMaxSlots = 2 * kMaxMaskLeaves - 1;

// The leaves below slot v as a mask, for v and every slot under it, in
// under[]; `met` counts the slots met, so a slot met twice (a cycle, a
// shared child) shows.
std::uint64_t fillBelow(const tree *t, int v, std::uint64_t *under, int &met) {
  if (v < 0 || v >= 2 * t->numleaves - 1 || ++met > 2 * t->numleaves - 1) {
    endWithMessage(kProblemText);
  }
  const int first = t->children[v][0];
  if (first == -1) {
    const int row = v - t->numintnodes;
    if (row < 0) endWithMessage(kProblemText);  // an internal slot without children
    return under[v] = std::uint64_t{1} << row;
  }
  if (v >= t->numintnodes) endWithMessage(kProblemText);  // a leaf slot with children
  return under[v] = fillBelow(t, first, under, met) | fillBelow(t, t->children[v][1], under, met);
}

}  // namespace

void splitMasks(const tree *t, std::uint64_t *masks) {
  const int n = t->numleaves;
  if (n < 2 || n > kMaxMaskLeaves || t->numintnodes != n - 1) endWithMessage(kProblemText);
  const std::uint64_t all = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  std::uint64_t under[kMaxSlots];
  int met = 0;
  if (fillBelow(t, 0, under, met) != all || met != 2 * n - 1) endWithMessage(kProblemText);
  for (int v = 0; v < n - 1; ++v) masks[v] = (under[v] & 1) != 0 ? all ^ under[v] : under[v];
}

void SplitShares::addReplicate(tree *const *trees, int k) {
  if (k <= 0) return;
  const double share = 1.0 / k;
  std::vector<std::uint64_t> masks;
  for (int j = 0; j < k; ++j) {
    masks.assign(static_cast<std::size_t>(trees[j]->numintnodes), 0);
    splitMasks(trees[j], masks.data());
    std::sort(masks.begin(), masks.end());
    masks.erase(std::unique(masks.begin(), masks.end()), masks.end());
    for (std::uint64_t mask : masks) {
      if (mask != 0) votes_[mask] += share;
    }
  }
}

double SplitShares::votes(std::uint64_t mask) const {
  const auto it = votes_.find(mask);
  return it == votes_.end() ? 0.0 : it->second;
}

}  // namespace brenvik

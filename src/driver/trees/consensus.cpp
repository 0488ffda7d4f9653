#include "driver/trees/consensus.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace brenvik::driver {

namespace {

// The groups in pre-order of the tree they make: each group's parent is the
// smallest group that holds it (groups sorted by size, larger first, come
// before their parent's other descendants), siblings by first row.
std::vector<ConsensusGroup> inPreorder(std::vector<ConsensusGroup> kept) {
  std::sort(kept.begin(), kept.end(), [](const ConsensusGroup &a, const ConsensusGroup &b) {
    return std::popcount(a.rows) > std::popcount(b.rows);
  });
  const std::size_t top = kept.size();
  std::vector<std::vector<std::size_t>> children(kept.size() + 1);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    std::size_t parent = top;
    for (std::size_t j = 0; j < k; ++j) {
      if ((kept[k].rows & ~kept[j].rows) == 0) parent = j;  // the last is the smallest
    }
    children[parent].push_back(k);
  }
  std::vector<ConsensusGroup> preorder;
  std::vector<std::size_t> stack{top};
  while (!stack.empty()) {
    const std::size_t v = stack.back();
    stack.pop_back();
    if (v != top) preorder.push_back(kept[v]);
    std::vector<std::size_t> &below = children[v];
    std::sort(below.begin(), below.end(), [&](std::size_t a, std::size_t b) {
      return std::countr_zero(kept[a].rows) > std::countr_zero(kept[b].rows);
    });
    stack.insert(stack.end(), below.begin(), below.end());  // first row on top
  }
  return preorder;
}

// The consensus of the groups of `shares` that `keep` takes.
template <typename Keep>
Consensus chosen(const SplitShares &shares, int nrows, Keep keep) {
  std::vector<ConsensusGroup> kept;
  for (std::uint64_t rows : shares.splits()) {
    if (keep(rows)) kept.push_back({rows, shares.percent(rows)});
  }
  Consensus c;
  c.nrows = nrows;
  c.groups = inPreorder(std::move(kept));
  return c;
}

}  // namespace

Consensus majorityRuleConsensus(const SplitShares &shares, int nrows) {
  return chosen(shares, nrows, [&](std::uint64_t rows) { return shares.heldByMajority(rows); });
}

Consensus strictConsensus(const std::vector<TreeArrays> &trees, int nrows) {
  if (trees.empty()) throw std::invalid_argument("the strict consensus of no trees");
  SplitShares shares;
  for (const TreeArrays &t : trees) shares.addShared({t}, nrows);
  return chosen(shares, nrows, [&](std::uint64_t rows) { return shares.heldByAll(rows); });
}

}  // namespace brenvik::driver

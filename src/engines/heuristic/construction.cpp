/*
 * Completes a tree over an ordered row of subtrees by repeated block reductions, each joining k
 * neighbouring nodes with the k after them, until one node is left. A build first scores the given
 * subtrees and gathers their leaves, then alternates between weighing the blocks and applying one
 * of the best ranked to both tree and row. Pair figures are cached by node id, so the preparation
 * has to clear stale ones first. With a guide tree, closeness to its clades outranks cost.
 */
#include "engines/heuristic/construction.h"

#include <algorithm>
#include <climits>

namespace brenvik::heuristic {

namespace {

std::size_t at(int v) { return static_cast<std::size_t>(v); }

std::size_t pairAt(int a, int b) { return at(a) * kMaxNodes + at(b); }

}  // namespace

void Guide::follow(const WorkTree &t) {
  parent_ = t.parent;
  std::array<NodeId, kMaxNodes> order{};
  const int count = preorder(t, t.root, order.data());
  // Preorder read backwards meets both kids before their parent, so their clades and sizes are
  // ready to combine.
  for (int i = count - 1; i >= 0; --i) {
    const int v = order[at(i)];
    if (t.isLeaf(v)) {
      clade_[at(v)] = LeafMask{1} << v;
      size_[at(v)] = 1;
    } else {
      const int a = t.kids[at(v)][0], b = t.kids[at(v)][1];
      clade_[at(v)] = clade_[at(a)] | clade_[at(b)];
      size_[at(v)] = size_[at(a)] + size_[at(b)];
    }
  }
}

// Climbs from the lowest leaf of the mask to the smallest guide clade holding all of it, and
// returns how many other leaves that clade has. In guide ((0,1),(2,3)), the mask {0,2} climbs to
// the root and gives 4 - 2 = 2; a mask that is itself a clade gives 0. The mask must be non-empty
// and within the guide's leaves, or the climb has no end at the root.
int Guide::extra(LeafMask mask, int count) const {
  int v = __builtin_ctzll(mask);
  while ((clade_[at(v)] & mask) != mask) v = parent_[at(v)];
  return size_[at(v)] - count;
}

bool Builder::Choice::before(const Choice &o) const {
  // Per join, both: cross-multiplied by the halves, without rounding.
  const long long missing = static_cast<long long>(extra) * o.half,
                  otherMissing = static_cast<long long>(o.extra) * half;
  // With equal extra of 1, a half of 2 beats a half of 1, since 1 * 1 < 1 * 2.
  if (missing != otherMissing) return missing < otherMissing;
  return static_cast<long long>(cost) * o.half < static_cast<long long>(o.cost) * half;
}

Builder::Builder(int n, int maxNodeWords)
    : n_(n),
      sets_(n, maxNodeWords),
      costs_(at(kMaxNodes) * kMaxNodes, -1),
      extras_(at(kMaxNodes) * kMaxNodes, -1),
      windowCost_(at(n)),
      windowExtra_(at(n)) {}

int Builder::pairCost(const Columns &columns, int a, int b) {
  int &c = costs_[pairAt(a, b)];
  // Negative marks a cost not yet computed; it is stored under both orders of the pair.
  if (c < 0) {
    c = columns.kernels->joinCost(sets_.set(a), sets_.set(b), columns.blocks, INT_MAX);
    costs_[pairAt(b, a)] = c;
  }
  return c;
}

int Builder::pairExtra(const Guide &guide, int a, int b) {
  int &e = extras_[pairAt(a, b)];
  if (e < 0) {
    e = guide.extra(leaves_[at(a)] | leaves_[at(b)], leafCount_[at(a)] + leafCount_[at(b)]);
    extras_[pairAt(b, a)] = e;
  }
  return e;
}

// The counts are simply added, so a and b must have no leaf in common.
void Builder::joinLeaves(int v, int a, int b) {
  leaves_[at(v)] = leaves_[at(a)] | leaves_[at(b)];
  leafCount_[at(v)] = leafCount_[at(a)] + leafCount_[at(b)];
}

void Builder::forget(int v) {
  for (int u = 0; u < kMaxNodes; ++u) {
    costs_[pairAt(v, u)] = costs_[pairAt(u, v)] = -1;
    extras_[pairAt(v, u)] = extras_[pairAt(u, v)] = -1;
  }
}

int Builder::prepare(const WorkTree &t, const NodeId *left, int m, const Columns &columns) {
  // The costs of pairs of copies stay while the columns do.
  if (columns.leaves != costsOf_) {
    std::fill(costs_.begin(), costs_.end(), -1);
    costsOf_ = columns.leaves;
  }
  // Internal ids stand for other sets in each build, so only copy-to-copy costs survive; the
  // extras all go, as the guide may differ.
  for (int v = n_; v < kMaxNodes; ++v) forget(v);
  std::fill(extras_.begin(), extras_.end(), -1);
  // The sets and leaves of each subtree given; the internal ids that none
  // uses are free for new nodes.
  std::array<bool, kMaxNodes> used{};
  int score = 0;
  for (int i = 0; i < m; ++i) {
    score += sets_.downPass(t, columns, left[i]);
    std::array<NodeId, kMaxNodes> order{};
    const int count = preorder(t, left[i], order.data());
    for (int j = count - 1; j >= 0; --j) {
      const int v = order[at(j)];
      used[at(v)] = true;
      if (t.isLeaf(v)) {
        leaves_[at(v)] = LeafMask{1} << v;
        leafCount_[at(v)] = 1;
      } else {
        joinLeaves(v, t.kids[at(v)][0], t.kids[at(v)][1]);
      }
    }
  }
  free_.clear();
  // Pushed from high to low, so the lowest unused id is taken first.
  for (int v = t.nodes() - 1; v >= n_; --v) {
    if (!used[at(v)]) free_.push_back(static_cast<NodeId>(v));
  }
  return score;
}

// Returns the score, or -1 once it passes the limit, with the tree and the row then left partly
// joined.
int Builder::complete(const Columns &columns, WorkTree &t, NodeId *left, int m,
                      Xoshiro256StarStar &random, const BuildChoices &how) {
  int score = prepare(t, left, m, columns);
  while (m > 1) {
    weighStep(columns, how.guide, left, m);
    // Each step down the ranking is taken with probability detour: at 0.1, the best is kept with
    // 0.9 and the second with 0.09 when a third exists. A detour of 0 draws no random numbers.
    int r = 0;
    while (r + 1 < ranked_ && how.detour > 0 && random.fraction() < how.detour) ++r;
    const Choice chosen = top_[at(r)];
    score += reduce(columns, t, left, m, chosen);
    if (score > how.limit) return -1;
    m -= chosen.half;
  }
  t.root = left[0];
  t.parent[at(t.root)] = -1;
  return score;
}

void Builder::weighStep(const Columns &columns, const Guide *guide, const NodeId *left, int m) {
  ranked_ = 0;
  for (int k = 1; 2 * k <= m; ++k) {
    // The joins of pairs i, i+k, then every block of k of them.
    for (int i = 0; i + k < m; ++i) {
      windowCost_[at(i)] = pairCost(columns, left[i], left[i + k]);
      windowExtra_[at(i)] = guide == nullptr ? 0 : pairExtra(*guide, left[i], left[i + k]);
    }
    Choice c{0, 0, 0, k};
    for (int i = 0; i < k; ++i) {
      c.cost += windowCost_[at(i)];
      c.extra += windowExtra_[at(i)];
    }
    // The block's sums slide along the row: with m = 5 and k = 2, p = 0 sums windows 0 and 1, then
    // p = 1 adds window 2 and drops window 0.
    for (int p = 0; p + 2 * k <= m; ++p) {
      if (p > 0) {
        c.cost += windowCost_[at(p + k - 1)] - windowCost_[at(p - 1)];
        c.extra += windowExtra_[at(p + k - 1)] - windowExtra_[at(p - 1)];
      }
      c.position = p;
      rank(c);
    }
    weighed_ += m - 2 * k + 1;
  }
}

void Builder::rank(const Choice &c) {
  // When the list is full, a newcomer must beat the last entry, which it then overwrites.
  if (ranked_ == kRanks && !c.before(top_[kRanks - 1])) return;
  // After those it does not come before: the first met stays first.
  int r = std::min(ranked_, kRanks - 1);
  while (r > 0 && c.before(top_[at(r - 1)])) {
    top_[at(r)] = top_[at(r - 1)];
    --r;
  }
  top_[at(r)] = c;
  ranked_ = std::min(ranked_ + 1, kRanks);
}

int Builder::reduce(const Columns &columns, WorkTree &t, NodeId *left, int m, const Choice &c) {
  const int p = c.position, k = c.half;
  int changes = 0;
  for (int j = 0; j < k; ++j) {
    const int v = free_.back();
    free_.pop_back();
    const NodeId a = left[p + j], b = left[p + k + j];
    t.kids[at(v)] = {a, b};
    t.parent[at(a)] = static_cast<NodeId>(v);
    t.parent[at(b)] = static_cast<NodeId>(v);
    forget(v);
    changes += sets_.join(columns, v, a, b);
    joinLeaves(v, a, b);
    left[p + j] = static_cast<NodeId>(v);
  }
  // Closes the gap left by the right half, in ascending order so nothing is overwritten before it
  // is read. With m = 6, p = 1, k = 2, the new nodes take places 1 and 2, and place 5 moves to 3.
  for (int j = p + 2 * k; j < m; ++j) left[j - k] = left[j];
  return changes;
}

}  // namespace brenvik::heuristic

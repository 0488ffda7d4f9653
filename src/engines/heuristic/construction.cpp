#include "engines/heuristic/construction.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace brenvik::heuristic {

using planes::kHitWords;
using planes::PackedAlignment;

namespace {

std::size_t at(int v) { return static_cast<std::size_t>(v); }

// The bound's accumulators of one node's worth of blocks.
std::size_t hitWords(int nodeWords) {
  return static_cast<std::size_t>(nodeWords / planes::kBlockWords) * kHitWords;
}

}  // namespace

Builder::Builder(int n, int maxNodeWords)
    : n_(n),
      sets_(n, maxNodeWords),
      pairs_(at(kMaxNodes) * kMaxNodes, -1),
      suffix_(static_cast<std::size_t>(n + 1) * hitWords(maxNodeWords)),
      prefix_(hitWords(maxNodeWords)),
      nodes_(at(n)),
      firsts_(at(n)),
      seconds_(at(n)) {}

int Builder::pairCost(const PackedAlignment &columns, int a, int b) {
  int &c = pairs_[at(a) * kMaxNodes + at(b)];
  if (c < 0) {
    c = columns.kernels->joinCost(sets_.set(a), sets_.set(b), columns.blocks, INT_MAX);
    pairs_[at(b) * kMaxNodes + at(a)] = c;
  }
  return c;
}

void Builder::forget(int v) {
  for (int u = 0; u < kMaxNodes; ++u) {
    pairs_[at(v) * kMaxNodes + at(u)] = -1;
    pairs_[at(u) * kMaxNodes + at(v)] = -1;
  }
}

long long Builder::complete(const PackedAlignment &columns, WorkTree &t, NodeId *left, int m,
                            std::mt19937_64 &random, double detour) {
  weighed_ = 0;
  std::fill(pairs_.begin(), pairs_.end(), -1);
  // The internal ids that no subtree of `left` uses are free for new nodes.
  std::array<bool, kMaxNodes> used{};
  for (int i = 0; i < m; ++i) {
    sets_.downPass(t, columns, left[i]);
    std::array<NodeId, kMaxNodes> stack{};
    int depth = 0;
    stack[at(depth++)] = left[i];
    while (depth > 0) {
      const int v = stack[at(--depth)];
      used[at(v)] = true;
      if (t.isLeaf(v)) continue;
      stack[at(depth++)] = t.kids[at(v)][0];
      stack[at(depth++)] = t.kids[at(v)][1];
    }
  }
  free_.clear();
  for (int v = t.nodes() - 1; v >= n_; --v) {
    if (!used[at(v)]) free_.push_back(static_cast<NodeId>(v));
  }
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  while (m > 1) {
    weighStep(columns, left, m);
    int rank = 0;
    while (rank + 1 < ranked_ && detour > 0 && draw(random) < detour) ++rank;
    reduce(columns, t, left, m, top_[rank]);
    m -= top_[rank].half;
  }
  t.root = left[0];
  t.parent[at(t.root)] = -1;
  return weighed_;
}

int Builder::weighStep(const PackedAlignment &columns, const NodeId *left, int m) {
  const planes::KernelTable &kern = *columns.kernels;
  const std::size_t stride = static_cast<std::size_t>(columns.blocks) * kHitWords;
  for (int i = 0; i < m; ++i) nodes_[at(i)] = sets_.set(left[i]);
  kern.suffixes(nodes_.data(), m, columns.blocks, suffix_.data());
  std::fill(prefix_.data(), prefix_.data() + stride, ~0ULL);
  ranked_ = 0;
  static const int mode = getenv("FIG") ? atoi(getenv("FIG")) : 0;
  const int before = mode == 2 ? kern.bound(nodes_.data(), m, columns.blocks, INT_MAX) : 0;
  for (int p = 0; p + 1 < m; ++p) {
    for (int k = 1; p + 2 * k <= m; ++k) {
      const int worst = ranked_ == kRanks ? top_[kRanks - 1].figure : INT_MAX;
      int cost = 0;
      for (int j = 0; j < k; ++j) cost += pairCost(columns, left[p + j], left[p + k + j]);
      for (int j = 0; j < k; ++j) {
        firsts_[at(j)] = sets_.set(left[p + j]);
        seconds_[at(j)] = sets_.set(left[p + k + j]);
      }
      ++weighed_;
      int lb = mode == 1 ? 0 : kern.childBound(prefix_.data(), suffix_.data() + at(p + 2 * k) * stride,
                                 firsts_.data(), seconds_.data(), k, columns.blocks, INT_MAX);
      static const int beta = getenv("BETA") ? atoi(getenv("BETA")) : 0;
      int figure = mode == 0 ? cost + lb : mode == 1 ? cost * 1000 / k : mode == 3 ? cost - beta * k + 1000000 : (cost + lb - before + 100000) * 1000 / k;
      if (figure >= worst) continue;
      // Into the ranks, after those of equal figure met before.
      int r = std::min(ranked_, kRanks - 1);
      while (r > 0 && top_[r - 1].figure > figure) {
        top_[r] = top_[r - 1];
        --r;
      }
      top_[r] = Choice{figure, p, k};
      ranked_ = std::min(ranked_ + 1, kRanks);
    }
    kern.extend(prefix_.data(), sets_.set(left[p]), columns.blocks);
  }
  return ranked_;
}

void Builder::reduce(const PackedAlignment &columns, WorkTree &t, NodeId *left, int m,
                     const Choice &c) {
  const int p = c.position, k = c.half;
  for (int j = 0; j < k; ++j) {
    const int v = free_.back();
    free_.pop_back();
    const NodeId a = left[p + j], b = left[p + k + j];
    t.kids[at(v)] = {a, b};
    t.parent[at(a)] = static_cast<NodeId>(v);
    t.parent[at(b)] = static_cast<NodeId>(v);
    forget(v);
    sets_.join(columns, v, a, b);
    left[p + j] = static_cast<NodeId>(v);
  }
  for (int j = p + 2 * k; j < m; ++j) left[j - k] = left[j];
}

}  // namespace brenvik::heuristic

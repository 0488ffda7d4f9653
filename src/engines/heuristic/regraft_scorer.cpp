/*
 * Scores a tree by one pass from the leaves up, then weighs every regraft of a subtree from the
 * sets that pass left. score must run on the tree before regrafts, which reads its sets and
 * columns. regrafts copies the pointers and writes only to words of its own, so one score serves
 * any number of subtrees while the tree and the planes stay unchanged.
 */
#include "engines/heuristic/regraft_scorer.h"

#include <climits>

namespace brenvik::heuristic {

using planes::AlignedWords;

namespace {

std::size_t at(int v) { return static_cast<std::size_t>(v); }

// The two children of internal node v of T', where T' is the tree with the
// subtree of x cut off: x's sibling stands in for x's parent.
std::array<int, 2> keptKids(const WorkTree &t, int v, int cutParent, int standIn) {
  std::array<int, 2> k{t.kids[at(v)][0], t.kids[at(v)][1]};
  for (int &c : k) {
    if (c == cutParent) c = standIn;
  }
  return k;
}

}  // namespace

NodeSets::NodeSets(int n, int maxNodeWords)
    : n_(n),
      maxNodeWords_(maxNodeWords),
      words_(static_cast<std::size_t>(n) * static_cast<std::size_t>(maxNodeWords)) {}

// Only internal nodes, numbered from n up, have words here: node n takes the first slot, and a
// leaf's id would give a negative offset.
std::uint64_t *NodeSets::wordsOf(int v) const {
  return words_.data() + static_cast<std::size_t>(v - n_) * static_cast<std::size_t>(maxNodeWords_);
}

void NodeSets::setLeaf(const Columns &columns, int v) {
  set_[at(v)] = columns.leaf(v);
  inside_[at(v)] = 0;
}

// Both a and b must have their sets and counts already, as the total for v is built from theirs.
int NodeSets::join(const Columns &columns, int v, int a, int b) {
  std::uint64_t *dst = wordsOf(v);
  const int changes = columns.kernels->join(set_[at(a)], set_[at(b)], dst, columns.blocks);
  set_[at(v)] = dst;
  inside_[at(v)] = changes + inside_[at(a)] + inside_[at(b)];
  return changes;
}

int NodeSets::downPass(const WorkTree &t, const Columns &columns, int top) {
  std::array<NodeId, kMaxNodes> order{};
  const int count = preorder(t, top, order.data());
  // Preorder lists a parent before its children, so reading it backwards has both children ready
  // at each join.
  for (int i = count - 1; i >= 0; --i) {
    const int v = order[at(i)];
    if (t.isLeaf(v)) {
      setLeaf(columns, v);
    } else {
      join(columns, v, t.kids[at(v)][0], t.kids[at(v)][1]);
    }
  }
  return inside_[at(top)];
}

RegraftScorer::RegraftScorer(int n, int maxNodeWords)
    : n_(n),
      maxNodeWords_(maxNodeWords),
      sets_(n, maxNodeWords),
      pathWords_(static_cast<std::size_t>(n) * static_cast<std::size_t>(maxNodeWords)),
      upWords_(static_cast<std::size_t>(2 * n) * static_cast<std::size_t>(maxNodeWords)) {}

std::uint64_t *RegraftScorer::wordsAt(const AlignedWords &w, int slot) const {
  return w.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(maxNodeWords_);
}

int RegraftScorer::score(const WorkTree &t, const Columns &columns) {
  columns_ = columns;
  ++scored_;
  return sets_.downPass(t, columns, t.root);
}

int RegraftScorer::regrafts(const WorkTree &t, int x, int limit, Regraft *out) {
  const Columns &cols = columns_;
  const planes::KernelTable &kern = *cols.kernels;
  // x must have a parent. When that parent is the root, g is negative.
  const int p = t.parent[at(x)], s = t.sibling(x), g = t.parent[at(p)];
  for (int v = 0; v < t.nodes(); ++v) {
    down_[at(v)] = sets_.set(v);
    inside_[at(v)] = sets_.inside(v);
  }
  // T': down sets again from x's grandparent to the root.
  const int top = g < 0 ? s : t.root;
  // The path is redone upwards, because each join reads the child just redone. When g is negative
  // the loop does nothing, and s alone is the root of T'.
  for (int v = g; v >= 0; v = t.parent[at(v)]) {
    const auto [a, b] = keptKids(t, v, p, s);
    std::uint64_t *dst = wordsAt(pathWords_, v - n_);
    inside_[at(v)] =
        kern.join(down_[at(a)], down_[at(b)], dst, cols.blocks) + inside_[at(a)] + inside_[at(b)];
    down_[at(v)] = dst;
  }
  const int base = inside_[at(top)] + inside_[at(x)];
  // A regraft can only add changes to base, so none can fit once base is past the limit. With base
  // 40 and limit 45, an edge may add at most 5.
  if (base > limit) return 0;
  const std::uint64_t *moved = down_[at(x)];
  int count = 0;
  // Weighs the edge above y from the changes that x adds there.
  auto weigh = [&](int y, int changes) {
    ++scored_;
    if (base + changes <= limit) out[count++] = Regraft{static_cast<NodeId>(y), base + changes};
  };
  // The edge above the root has nothing on its far side, so x is joined to the root's set alone.
  // When s is the root, that edge is x's present place and is left out.
  if (top != s) weigh(top, kern.joinCost(down_[at(top)], moved, cols.blocks, limit - base));
  // The up pass over T', from its root, weighing each edge as it is reached.
  std::array<NodeId, kMaxNodes> stack{};
  int depth = 0;
  stack[at(depth++)] = static_cast<NodeId>(top);
  while (depth > 0) {
    const int v = stack[at(--depth)];
    if (t.isLeaf(v)) continue;
    const auto kids = keptKids(t, v, p, s);
    for (int side = 0; side < 2; ++side) {
      const int c = kids[at(side)], other = kids[at(1 - side)];
      // Below the root, the rest of the tree seen from c is just its sibling. Further down it is
      // the sibling joined with what v sees above it, so v's up set must be ready before v is
      // popped.
      if (v == top) {
        up_[at(c)] = down_[at(other)];
      } else {
        std::uint64_t *dst = wordsAt(upWords_, c);
        kern.join(up_[at(v)], down_[at(other)], dst, cols.blocks);
        up_[at(c)] = dst;
      }
      // The edge above s is where x came from, so it is not weighed; s is still pushed, since the
      // edges beneath it need its up set.
      if (c != s) {
        weigh(c, kern.joinedCost(down_[at(c)], up_[at(c)], moved, cols.blocks, limit - base));
      }
      stack[at(depth++)] = static_cast<NodeId>(c);
    }
  }
  return count;
}

}  // namespace brenvik::heuristic

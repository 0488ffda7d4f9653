// The tree that the heuristic reshapes: a rooted binary tree over the
// copies in fixed-size arrays (copying one allocates nothing), the prune and
// regraft move, and the test that tells a duplication tree by reducing it
// backwards.
#ifndef BRENVIK_ENGINES_HEURISTIC_WORK_TREE_H
#define BRENVIK_ENGINES_HEURISTIC_WORK_TREE_H

#include <array>
#include <cstdint>

#include "engines/exact/exact.h"
#include "rules/limits.h"

namespace brenvik::heuristic {

inline constexpr int kMaxNodes = 2 * kMaxExactRows - 1;
using NodeId = std::int16_t;

// Node ids: copy p (the leaf at position p, row p) is p; the internal nodes
// are n .. 2n-2, in no particular order. Invariants (validate checks them):
// the root has no parent; every other node has an internal parent, and is
// one of that parent's two children; every node reaches the root.
struct WorkTree {
  int n = 0;
  int root = -1;
  std::array<NodeId, kMaxNodes> parent{};
  std::array<std::array<NodeId, 2>, kMaxNodes> kids{};  // internal nodes only

  int nodes() const { return 2 * n - 1; }
  bool isLeaf(int v) const { return v < n; }
  int sibling(int v) const {
    const auto &k = kids[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
    return k[0] == v ? k[1] : k[0];
  }
};

// True when t keeps the invariants above.
bool validate(const WorkTree &t);

// The nodes of the subtree of `top` in pre-order (a node before its
// children, the first child's side first... as a queue takes them) into
// `out` (room for 2n-1); returns their count. Read backwards, children come
// before their parents.
int preorder(const WorkTree &t, int top, NodeId *out);

// True when y lies in the subtree of x (x itself included).
bool inSubtree(const WorkTree &t, int y, int x);

// Prune and regraft: the subtree of x (not the root) is cut off with its
// parent p (x's sibling takes p's place), and p is put back on the edge
// above y (above the root: p becomes the root). y must be a node outside x's
// subtree, other than p; y = x's sibling gives the tree back unchanged.
void regraft(WorkTree &t, int x, int y);

// Roots t on the edge above v (v not the root): the root node leaves the
// edge between its children (they are joined) and splits the edge above v.
// The unrooted tree, and so its Fitch score, stays the same.
void rerootAbove(WorkTree &t, int v);

// Reduces the blocks of t whose pairs are siblings (reductions as the exact
// search reads them) into `out` (room for n-1), until one node is left or no
// block is. Such blocks never overlap and stay reducible when another is
// reduced, so any order reaches one node exactly when one does: exactly
// when t is a duplication tree. Returns the reductions made; `nodesLeft`
// gets the nodes left.
int reduceSiblingBlocks(const WorkTree &t, Reduction *out, int &nodesLeft);

// A history that makes t into `out` (room for n-1): its length, or -1 when
// t is not a duplication tree.
int historyOf(const WorkTree &t, Reduction *out);

// The tree that the first `count` reductions of `history` make from the n
// copies, and the nodes left after them in chromosome order (`left`, room
// for n; their count returned). Internal ids are given from n up.
int replayHistory(int n, const Reduction *history, int count, WorkTree &t, NodeId *left);

// The duplication tree t in the slot convention of ExactTree, form filled,
// score left 0. t must be a duplication tree.
ExactTree exactTreeOf(const WorkTree &t);

// The work tree of an ExactTree of n leaves (internal slot v becomes id n+v).
WorkTree workTreeOf(const ExactTree &e, int n);

}  // namespace brenvik::heuristic

#endif

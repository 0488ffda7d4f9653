// Fitch scores of a work tree and of every regraft of one of its subtrees,
// over the bit planes of some packed columns (the alignment's, or a
// reweighted copy of them).
//
// Every regraft at once. Cut x off with its parent: the rest, T', keeps
// Fitch's score whatever edge it is rooted on. Putting x back on the edge
// above y is the tree T' rooted on that edge with x joined at the top, so
// its score is
//   score(T') + changes inside x + |columns where x's set meets none of E(y)|
// where E(y) is the Fitch set at the top of T' rooted above y: the join of
// y's set (from below, the down pass) and the set of the rest of T' seen from
// y (from above, the up pass). After the down pass of T (kept by score), T'
// needs the down sets again only on the path from x's grandparent to the
// root, and one up pass; each edge then costs one pass of the kernel
// joinedCost over the three sets, E(y) never stored.
#ifndef BRENVIK_ENGINES_HEURISTIC_REGRAFT_SCORER_H
#define BRENVIK_ENGINES_HEURISTIC_REGRAFT_SCORER_H

#include <array>
#include <cstdint>

#include "engines/heuristic/columns.h"
#include "engines/heuristic/work_tree.h"

namespace brenvik::heuristic {

// Fitch's sets of the nodes of one tree: leaves point at the columns'
// planes, internal nodes at their own words.
class NodeSets {
 public:
  // Room for trees of n leaves over columns of at most maxNodeWords words.
  NodeSets(int n, int maxNodeWords);

  // Fitch's down pass over the subtree of `top`: the set of each node and
  // the changes inside its subtree. Returns the changes inside top's subtree.
  int downPass(const WorkTree &t, const Columns &columns, int top);

  // The set computed for node v, and the changes inside its subtree.
  const std::uint64_t *set(int v) const { return set_[static_cast<std::size_t>(v)]; }
  int inside(int v) const { return inside_[static_cast<std::size_t>(v)]; }

  // Sets internal node v (in its own words) to the join of a and b; returns
  // the changes of the join.
  int join(const Columns &columns, int v, int a, int b);

  // Points leaf v at the columns' planes.
  void setLeaf(const Columns &columns, int v);

 private:
  std::uint64_t *wordsOf(int v) const;

  int n_;
  int maxNodeWords_;
  planes::AlignedWords words_;  // internal node v at (v - n) * maxNodeWords
  std::array<const std::uint64_t *, kMaxNodes> set_{};
  std::array<int, kMaxNodes> inside_{};
};

// One regraft of the subtree being moved: onto the edge above `above`.
struct Regraft {
  NodeId above;
  int score;
};

class RegraftScorer {
 public:
  RegraftScorer(int n, int maxNodeWords);

  // The score of t over `columns` (their planes must stay until the next
  // call); keeps the sets for regrafts().
  int score(const WorkTree &t, const Columns &columns);

  // After score(t): every edge of t without x's subtree (x not the root)
  // other than x's place, onto which x regrafts with a score of at most
  // `limit`, in `out` (room for 2n). Returns their count.
  int regrafts(const WorkTree &t, int x, int limit, Regraft *out);

  // Trees scored so far (the regrafts weighed, whether kept or not).
  long long scored() const { return scored_; }

 private:
  const std::uint64_t *up(int v) const { return up_[static_cast<std::size_t>(v)]; }
  std::uint64_t *wordsAt(const planes::AlignedWords &w, int slot) const;

  int n_;
  int maxNodeWords_;
  Columns columns_;  // those of the last score()
  NodeSets sets_;
  // T' of the subtree being moved: down sets (those of T but on the path to
  // the root), changes inside each subtree, and up sets.
  std::array<const std::uint64_t *, kMaxNodes> down_{};
  std::array<int, kMaxNodes> inside_{};
  std::array<const std::uint64_t *, kMaxNodes> up_{};
  planes::AlignedWords pathWords_;  // down sets of the path, by internal id
  planes::AlignedWords upWords_;    // up sets, by node id
  long long scored_ = 0;
};

}  // namespace brenvik::heuristic

#endif

// The construction of duplication trees backwards, by reductions (as the
// exact search reads histories, exact/exact.h), from the copies or from the
// nodes left after part of a history.
//
// Each step weighs every reduction of the nodes left by the changes of its
// joins per join (the greedy of least total cost, or of cost plus the exact
// search's lower bound of what is left, takes single pairs far too often:
// the block of a large duplication costs more in total but less per join,
// bench/heuristic_families). The least is taken, or, with probability
// `detour` at each rank, the next one (the randomised greedy).
//
// With a guide (a rooted tree met outside the duplication trees, by prune
// and regraft without the duplication test), a reduction first weighs the
// leaves its joins lack of being clades of the guide, per join: each join of
// a and b counts the leaves that the smallest clade of the guide holding a
// and b adds to them. Reductions that make clades of the guide go first, so
// the tree built keeps as much of the guide as a duplication tree can.
// Weighed in total rather than per join, the missing leaves favour single
// joins again, and converting a tree met near the generating history of a
// family of 64 copies lost 1.5% (bench/heuristic_families).
#ifndef BRENVIK_ENGINES_HEURISTIC_CONSTRUCTION_H
#define BRENVIK_ENGINES_HEURISTIC_CONSTRUCTION_H

#include <array>
#include <cstdint>
#include <vector>

#include "engines/heuristic/columns.h"
#include "engines/heuristic/regraft_scorer.h"
#include "engines/heuristic/work_tree.h"
#include "engines/random/generators.h"
#include "rules/limits.h"

namespace brenvik::heuristic {

// A set of leaves: bit p for the copy at position p.
using LeafMask = std::uint64_t;

// The clades of a rooted tree over the copies.
class Guide {
 public:
  // Takes the clades of t as it is rooted.
  void follow(const WorkTree &t);
  // The leaves that the smallest clade holding every leaf of `mask` (not
  // empty; `count` leaves) adds to them.
  int extra(LeafMask mask, int count) const;

 private:
  std::array<NodeId, kMaxNodes> parent_{};
  std::array<LeafMask, kMaxNodes> clade_{};
  std::array<int, kMaxNodes> size_{};  // leaves of each clade
};

// How a construction chooses its reductions.
struct BuildChoices {
  const Guide *guide = nullptr;  // first the fewest leaves missing from its clades
  double detour = 0;             // the chance, at each rank, of taking the next one
  // The construction gives up once its changes pass this.
  int limit = kNoBound;
};

class Builder {
 public:
  // Room for trees of n leaves over columns of at most maxNodeWords words.
  Builder(int n, int maxNodeWords);

  // Joins the m nodes `left` of t (chromosome order; the subtree of each is
  // complete in t, the other internal ids are free) into one duplication
  // tree, t's root. `left` is overwritten. Returns the tree's score over
  // `columns`, or -1 when it gave up past how.limit (t is then unfinished).
  // The costs of pairs of copies are kept from one call to the next on the
  // same leaves' planes, which must not change meanwhile.
  int complete(const Columns &columns, WorkTree &t, NodeId *left, int m, Xoshiro256StarStar &random,
               const BuildChoices &how);

  // The reductions weighed so far.
  long long weighed() const { return weighed_; }

 private:
  // A reduction's figure: leaves missing from the guide's clades per join,
  // then changes per join.
  struct Choice {
    int extra;
    int cost;
    int position;
    int half;
    bool before(const Choice &o) const;
  };
  // Sets, leaves and free ids for the nodes given; returns the changes
  // inside their subtrees.
  int prepare(const WorkTree &t, const NodeId *left, int m, const Columns &columns);
  int pairCost(const Columns &columns, int a, int b);
  int pairExtra(const Guide &guide, int a, int b);
  void joinLeaves(int v, int a, int b);
  void forget(int v);
  // Ranks the reductions of the m nodes `left`.
  void weighStep(const Columns &columns, const Guide *guide, const NodeId *left, int m);
  void rank(const Choice &c);
  // Makes the reduction; returns the changes of its joins.
  int reduce(const Columns &columns, WorkTree &t, NodeId *left, int m, const Choice &c);

  int n_;
  NodeSets sets_;
  std::array<LeafMask, kMaxNodes> leaves_{};  // the leaves under each node made or given
  std::array<int, kMaxNodes> leafCount_{};    // and their count
  std::vector<int> costs_, extras_;           // by pairs of node ids, -1 unknown
  const std::uint64_t *costsOf_ = nullptr;    // the leaves' sets that costs_ are of
  std::vector<NodeId> free_;
  std::vector<int> windowCost_, windowExtra_;  // the pairs i, i+k of one step
  static constexpr int kRanks = 4;             // the best reductions of a step
  std::array<Choice, kRanks> top_{};
  int ranked_ = 0;
  long long weighed_ = 0;
};

}  // namespace brenvik::heuristic

#endif

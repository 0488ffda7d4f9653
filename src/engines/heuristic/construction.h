// The construction of duplication trees backwards, by reductions (as the
// exact search reads histories, exact/exact.h), from the copies or from the
// nodes left after part of a history.
//
// Each step weighs every reduction of the nodes left: its cost (the changes
// of its joins) plus the lower bound of the changes still needed above the
// nodes it leaves (the exact search's bound). The reduction of least figure
// is taken, or, with probability `detour` at each rank, the next one (the
// randomised greedy of later rounds and of the moves on histories).
#ifndef BRENVIK_ENGINES_HEURISTIC_CONSTRUCTION_H
#define BRENVIK_ENGINES_HEURISTIC_CONSTRUCTION_H

#include <random>
#include <vector>

#include "engines/heuristic/regraft_scorer.h"
#include "engines/heuristic/work_tree.h"
#include "engines/planes/packed_alignment.h"

namespace brenvik::heuristic {

class Builder {
 public:
  // Room for trees of n leaves over columns of at most maxNodeWords words.
  Builder(int n, int maxNodeWords);

  // Joins the m nodes `left` of t (chromosome order; the subtree of each is
  // complete in t, the other internal ids are free) into one duplication
  // tree, t's root. `left` is overwritten. Returns the candidates weighed.
  long long complete(const planes::PackedAlignment &columns, WorkTree &t, NodeId *left, int m,
                     std::mt19937_64 &random, double detour);

 private:
  struct Choice {
    int figure;
    int position;
    int half;
  };
  int pairCost(const planes::PackedAlignment &columns, int a, int b);
  void forget(int v);
  int weighStep(const planes::PackedAlignment &columns, const NodeId *left, int m);
  void reduce(const planes::PackedAlignment &columns, WorkTree &t, NodeId *left, int m,
              const Choice &c);

  int n_;
  NodeSets sets_;
  std::vector<int> pairs_;  // join costs by node ids, -1 unknown
  std::vector<NodeId> free_;
  planes::AlignedWords suffix_, prefix_;  // the bound's accumulators of one step
  std::vector<const std::uint64_t *> nodes_, firsts_, seconds_;
  static constexpr int kRanks = 4;  // the best reductions of a step, by figure
  Choice top_[kRanks]{};
  int ranked_ = 0;
  long long weighed_ = 0;
};

}  // namespace brenvik::heuristic

#endif

// One thread's search: rounds of construction, descent and perturbation,
// and the widening of the best trees by equal-scoring moves
// (heuristic.h tells the course of a search).
#ifndef BRENVIK_ENGINES_HEURISTIC_SEARCHER_H
#define BRENVIK_ENGINES_HEURISTIC_SEARCHER_H

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engines/heuristic/construction.h"
#include "engines/heuristic/kept_trees.h"
#include "engines/heuristic/problem.h"
#include "engines/heuristic/regraft_scorer.h"
#include "engines/heuristic/work_tree.h"
#include "engines/random/generators.h"

namespace brenvik::heuristic {

// The regrafts a descent takes: any that lowers the score, or only those
// that leave a duplication tree.
enum class Moves { Any, Duplication };

// The ways a round leaves a local optimum, each followed by a descent with
// the duplication test: a ratchet without the test (descents under
// reweighted columns, then under the columns, then the conversion), a
// ratchet with it, and the history kept up to a random step and completed
// again by the randomised construction.
enum class Perturbation { FreeRatchet, Ratchet, RebuildTop };

class Searcher {
 public:
  Searcher(const Problem &problem, Shared &shared, std::uint64_t seed, int patience);

  // Round r, from its own seed: the trees it meets at its lowest score are
  // offered to `kept`. False when the search was halted before its end.
  bool round(int r, KeptTrees &kept);

  // Adds to `kept` the duplication trees reached from its trees by one
  // restricted regraft at the same score, breadth first, until none is new
  // or `expansions` trees were expanded; a better tree met starts it again
  // from that tree (after a descent).
  void widen(KeptTrees &kept, int expansions);

  // Passes the trees scored so far to the shared count.
  void passScored();

 private:
  // Prune and regraft from t until no move lowers its score over `columns`;
  // returns that score.
  int descend(WorkTree &t, const Columns &columns, Moves moves);
  // The best regraft of x below `score` (of those `moves` allows), applied
  // to t; false when there is none.
  bool improveBy(WorkTree &t, int x, int score, Moves moves, int &lowered);
  // The best duplication tree that the construction builds under the
  // guidance of u rooted on each of its edges in turn.
  WorkTree convert(const WorkTree &u);
  void perturb(WorkTree &t, Perturbation kind);
  void freeRatchet(WorkTree &t);
  // Offers t to `kept` and its score to the shared best.
  void keep(int score, const WorkTree &t, KeptTrees &kept);
  void ratchet(WorkTree &t);
  void rebuildTop(WorkTree &t);
  // Expands t of score `best`: its equal neighbours not yet seen go to
  // `queue` and `kept`. Returns a better neighbour's score (the neighbour in
  // `better`), or `best`.
  int expand(const WorkTree &t, int best, KeptTrees &kept, std::vector<WorkTree> &queue,
             std::set<std::string> &seen, std::size_t seenCap, WorkTree &better);
  // Passes the trees scored to the shared count; true when the search is
  // halted.
  bool halted();

  const Problem &pr_;
  Shared &shared_;
  std::uint64_t seed_;
  int patience_;  // perturbations in a row that lower nothing end a round
  RegraftScorer scorer_;
  Builder builder_;
  Guide guide_;
  Xoshiro256StarStar random_;
  WorkTree trial_;
  std::vector<Regraft> regrafts_;
  std::vector<NodeId> order_;
  std::array<Reduction, kMaxExactRows> history_{};
  std::array<NodeId, kMaxExactRows> left_{};
  long long passed_ = 0;  // trees scored already added to the shared count
};

}  // namespace brenvik::heuristic

#endif

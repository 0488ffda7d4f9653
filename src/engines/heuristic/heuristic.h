// The heuristic search: good duplication trees of alignments of any size up
// to kMaxExactRows rows, fast, with no promise that they are the best.
//
// The space searched is the same as the exact search's (exact/exact.h): the
// rooted duplication trees over the copies in chromosome order, scored by
// Fitch parsimony (a gap matches every base). A search is a number of
// rounds, each from its own seed (derived from the search's seed and the
// round's number alone):
//
//  1. Construction: a history read backwards, as the exact search reads it,
//     each step taking the reduction of least cost plus lower bound of what
//     is left; round 0 always the least, later rounds now and then the next
//     ones (randomised greedy).
//  2. Descent: restricted prune and regraft. A subtree is cut off and put
//     back on another edge; the move is kept only when the result is again a
//     duplication tree (checked by reducing it backwards) and scores lower.
//     Every regraft of one subtree is scored at once from the Fitch sets of
//     the tree without it (incremental; no allocation per candidate).
//     Restricted prune and regraft reaches every duplication tree.
//  3. Perturbation, to leave the local optimum, then descent again; the
//     result is kept when it scores no worse. Two kinds alternate: a
//     parsimony ratchet (a descent under randomly upweighted columns), and a
//     move on the history itself (the tree's history is kept up to a random
//     step and completed again by the randomised construction).
//
// Every distinct tree met at the lowest score is kept (up to maxTrees); at
// the end the trees at the best score are widened by every equal-scoring
// restricted regraft of them, breadth first, until no new one appears, the
// cap is reached, or time runs out.
//
// Threads take rounds in turn; a round's course depends on its seed alone,
// and the trees kept are the smallest forms, so the result of a given seed
// is the same for every thread count, unless stopped or cut by the deadline.
#ifndef BRENVIK_ENGINES_HEURISTIC_HEURISTIC_H
#define BRENVIK_ENGINES_HEURISTIC_HEURISTIC_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "engines/exact/exact.h"
#include "rules/limits.h"
#include "tree/search/fitch.h"

namespace brenvik {

// What a search reports now and then.
struct HeuristicProgress {
  int best;               // the lowest score met so far (-1 before the first tree)
  int round;              // rounds finished
  int rounds;             // rounds to do
  long long treesScored;  // trees scored so far (constructions and regrafts)
};

struct HeuristicSettings {
  const char *const *rows = nullptr;  // nrows rows of at least ncols of A C G T -
  int nrows = 0;                      // 2 to kMaxExactRows
  int ncols = 0;                      // 0 to kMaxColumns
  int threads = 1;                    // 1 or more
  std::uint64_t seed = 1;
  // Rounds (each a construction, a descent and its perturbations); 0: the
  // default of defaultHeuristicRounds.
  int rounds = 0;
  // Perturbations in a row that lower nothing, which end a round; 0: the
  // default of defaultHeuristicPatience.
  int patience = 0;
  // When set and true, the search stops soon and keeps the best so far.
  const std::atomic<bool> *stop = nullptr;
  // Past this time the search stops as if asked to.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // Called now and then (at most about five times a second, from one thread
  // at a time).
  std::function<void(const HeuristicProgress &)> progress;
  int maxTrees = 1000;  // distinct best trees kept at most (1 or more)
  FitchPath path = FitchPath::Automatic;
};

struct HeuristicResult {
  int best = -1;  // the lowest score met (constant columns included, as the exact search reports)
  std::vector<ExactTree> trees;  // distinct trees reaching `best`, at most maxTrees, sorted by form
  long long treesScored = 0;     // trees scored (constructions and regrafts)
  int roundsDone = 0;
  bool cutShort = false;  // stopped or past the deadline before its rounds were done
};

// The default effort by size: rounds, and the patience of each.
int defaultHeuristicRounds(int nrows);
int defaultHeuristicPatience(int nrows);

// Searches the alignment. Throws std::invalid_argument for settings out of
// range and for a character other than A C G T - (naming its row and
// column, counted from 1).
HeuristicResult heuristicSearch(const HeuristicSettings &settings);

}  // namespace brenvik

#endif

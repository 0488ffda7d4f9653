/*
 * Checks the settings, runs the search's rounds on several threads and gathers the best trees into
 * one result. The threads draw round numbers from one shared counter, while each keeps its trees
 * in a set of its own. Those sets are merged once the threads are done, then widened by a single
 * searcher before the score is reported.
 */
#include "engines/heuristic/heuristic.h"

#include <stdexcept>
#include <string>

#include "engines/heuristic/kept_trees.h"
#include "engines/heuristic/problem.h"
#include "engines/heuristic/searcher.h"
#include "engines/run_threads.h"

namespace brenvik {

namespace {

using heuristic::KeptTrees;
using heuristic::Problem;
using heuristic::Searcher;
using heuristic::Shared;

void checkSettings(const HeuristicSettings &s) {
  auto refuse = [](const std::string &what) { throw std::invalid_argument(what); };
  if (s.nrows < 2 || s.nrows > kMaxExactRows) {
    refuse("the heuristic search serves alignments of 2 to " + std::to_string(kMaxExactRows) +
           " rows, not " + std::to_string(s.nrows));
  }
  if (s.ncols < 0 || s.ncols > kMaxColumns) {
    refuse("the heuristic search serves 0 to " + std::to_string(kMaxColumns) + " columns, not " +
           std::to_string(s.ncols));
  }
  if (s.rows == nullptr) refuse("no rows given");
  if (s.threads < 1) refuse("the thread count must be at least 1");
  if (s.rounds < 0) refuse("the rounds must be 0 (the default) or more");
  if (s.patience < 0) refuse("the patience must be 0 (the default) or more");
  if (s.maxTrees < 1) refuse("at least one tree must be kept");
  // Reads the rows themselves, so it has to follow the checks of nrows, ncols and the null
  // pointer.
  const std::string bad = planes::unscoredCharacter(s.rows, s.nrows, s.ncols);
  if (!bad.empty()) refuse(bad);
}

}  // namespace

// 24 rows get 8 rounds, 25 rows get 4.
int defaultHeuristicRounds(int nrows) { return nrows <= 24 ? 8 : 4; }

int defaultHeuristicPatience(int nrows) { return nrows; }

HeuristicResult heuristicSearch(const HeuristicSettings &settings) {
  checkSettings(settings);
  const Problem problem(settings);
  const int n = settings.nrows;
  const int rounds = settings.rounds > 0 ? settings.rounds : defaultHeuristicRounds(n);
  const int patience = settings.patience > 0 ? settings.patience : defaultHeuristicPatience(n);
  Shared shared(settings, problem.packed.constant, rounds);
  // One set per thread, indexed by t, so keeping a tree needs no lock.
  std::vector<KeptTrees> kept(static_cast<std::size_t>(settings.threads),
                              KeptTrees(settings.maxTrees));
  runOnThreads(settings.threads, [&](int t) {
    Searcher searcher(problem, shared, settings.seed, patience);
    for (int r = shared.nextRound(); r >= 0; r = shared.nextRound()) {
      // A round that returns false is not counted, which later makes roundsDone fall below rounds
      // and sets cutShort.
      if (searcher.round(r, kept[static_cast<std::size_t>(t)])) shared.roundDone();
    }
    searcher.passScored();
  });
  KeptTrees &all = kept[0];
  for (std::size_t t = 1; t < kept.size(); ++t) all.merge(std::move(kept[t]));
  // Skipped after a halt or when no tree was kept; merging comes first so that only trees at the
  // overall best score are widened.
  if (all.size() > 0 && !shared.halted()) {
    Searcher widening(problem, shared, settings.seed, 0);
    widening.widen(all, settings.maxTrees);
    widening.passScored();
  }
  HeuristicResult result;
  result.roundsDone = shared.roundsDone();
  // The second test also catches a halt during the widening, when every round was already counted.
  result.cutShort = result.roundsDone < rounds || shared.halted();
  result.treesScored = shared.scored();
  if (all.size() > 0) {
    // Kept scores leave out the constant columns' changes: a kept best of 40 with a constant of 3
    // is reported as 43. With no tree, best stays -1.
    result.best = all.best() + problem.packed.constant;
    result.trees = all.trees(result.best);
  }
  return result;
}

}  // namespace brenvik

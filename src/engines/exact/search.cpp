// The threads of one search: the bound to start from, the units they share,
// and the search again without a bound given from outside when it was too
// low.
#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engines/exact/coordination.h"
#include "engines/exact/exact.h"
#include "engines/exact/problem.h"
#include "engines/exact/worker.h"

namespace brenvik {

namespace {

using exact::Coordination;
using exact::Problem;
using exact::Worker;

// The bound the threads start from: the one given, lowered to the score of
// one greedy tree when pruning.
int startingBound(const ExactSettings &settings, const Problem &problem) {
  int bound = settings.initialBound;
  if (problem.prune) {
    Worker greedy(problem, nullptr);
    const int g = greedy.greedyScore();
    bound = bound < 0 ? g : std::min(bound, g);
  }
  return bound;
}

// One thread's share: units from the queue until none is left, their trees
// kept together.
UnitResult searchQueue(const Problem &problem, Coordination &coord, std::atomic<int> &shared) {
  Worker worker(problem, &coord);
  worker.begin(-1, &shared);
  while (std::optional<ExactUnit> unit = coord.takeUnit()) {
    if (coord.stopAsked()) {
      worker.markUnfinished();
    } else {
      worker.searchFrom(*unit);
    }
    coord.unitDone();
  }
  return worker.finish();
}

ExactResult searchOnce(const ExactSettings &settings, const Problem &problem) {
  const int bound = startingBound(settings, problem);
  const std::size_t wanted =
      settings.threads == 1 ? 1 : static_cast<std::size_t>(4 * settings.threads);
  Coordination coord(settings, expandUnits(settings, wanted));
  std::atomic<int> shared{bound < 0 ? kNoBound : bound};
  std::vector<UnitResult> results(static_cast<std::size_t>(settings.threads));
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < results.size(); ++t) {
    threads.emplace_back([&, t] { results[t] = searchQueue(problem, coord, shared); });
  }
  results[0] = searchQueue(problem, coord, shared);
  for (auto &t : threads) t.join();
  ExactResult merged = mergeUnits(settings, std::move(results));
  merged.handedOver = coord.handedOver();
  return merged;
}

}  // namespace

ExactResult exactSearch(const ExactSettings &settings) {
  exact::checkSettings(settings);
  const Problem problem(settings);
  ExactResult result = searchOnce(settings, problem);
  if (result.finished && settings.initialBound >= 0 &&
      (result.trees.empty() || result.best > settings.initialBound)) {
    // The bound given was below the best tree: trees within the margin of
    // the best may have been pruned. Search again without it.
    ExactSettings again = settings;
    again.initialBound = -1;
    const ExactResult second = searchOnce(again, problem);
    const long long explored = result.explored + second.explored;
    const long long complete = result.completeTrees + second.completeTrees;
    result = second;
    result.explored = explored;
    result.completeTrees = complete;
  }
  return result;
}

UnitResult searchUnit(const ExactSettings &settings, const ExactUnit &unit, int bound,
                      std::atomic<int> *shared) {
  exact::checkSettings(settings);
  const Problem problem(settings);
  Coordination coord(settings, {});
  Worker worker(problem, &coord);
  return worker.run(unit, bound, shared);
}

}  // namespace brenvik

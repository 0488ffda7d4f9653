#include "driver/execution/exact_runs.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "driver/execution/job_threads.h"
#include "driver/execution/local_search.h"
#include "driver/trees/tree_records.h"
#include "engines/exact/exact.h"
#include "engines/heuristic/heuristic.h"
#include "engines/planes/packed_alignment.h"
#include "rules/shape.h"
#include "tree/search/fitch.h"

namespace brenvik::driver {

using planes::rowPointers;

namespace {

// Refuses rows of another shape than nrows x ncols, naming the search.
void checkShape(const Replicate &job, int nrows, int ncols) {
  const std::string problem = shapeProblem(replicateLabel(job.index), job.rows, nrows, ncols);
  if (!problem.empty()) throw std::invalid_argument(problem);
}

// The settings of one exact search of `job`.
ExactSettings searchSettings(const std::vector<const char *> &rows, int ncols, int threads,
                             const ExactRunSettings &settings) {
  ExactSettings s;
  s.rows = rows.data();
  s.nrows = static_cast<int>(rows.size());
  s.ncols = ncols;
  s.threads = threads;
  s.maxTrees = settings.maxTrees;
  s.stop = settings.stop;
  s.deadline = settings.deadline;
  return s;
}

bool stopAsked(const ExactRunSettings &settings) {
  return settings.stop != nullptr && settings.stop->load();
}

// The result of a replicate whose search was cut short by its share of time:
// its best trees so far, or the reference tree when that scores lower on
// its rows.
ReplicateResult cutReplicateResult(int index, ExactResult &&found, const TreeArrays &reference,
                                   int referenceScore) {
  ReplicateResult result = exactReplicateResult(index, std::move(found));
  if (result.trees.empty() || referenceScore < result.score) {
    result.score = referenceScore;
    result.trees = {reference};
    result.counted.reset();
  }
  result.lowerBound = std::min(result.lowerBound, result.score);
  return result;
}

}  // namespace

ReplicateResult exactReplicateResult(int index, ExactResult &&found) {
  ReplicateResult result;
  result.index = index;
  result.score = found.best;
  result.proven = found.finished;
  result.lowerBound = found.finished ? found.best : found.lowerBound;
  result.explored = found.explored;
  for (ExactTree &t : found.trees) {
    TreeArrays arrays{std::move(t.nodes), std::move(t.children)};
    if (t.score == found.best) {
      result.trees.push_back(std::move(arrays));
    } else {
      result.near.push_back({t.score, std::move(arrays)});
    }
  }
  // A list cut at the cap carries the counts support is made of; without
  // them (a search cut short counts no clades) support comes from the
  // trees kept.
  if (found.bestTrees > static_cast<long long>(result.trees.size()) && !found.roots.empty()) {
    result.counted = CountedTrees{found.bestTrees, std::move(found.clades), std::move(found.roots)};
  }
  if (found.nearTrees > static_cast<long long>(result.near.size())) {
    result.nearCount = found.nearTrees;
  }
  return result;
}

HeuristicResult alignmentStart(const Replicate &alignment, int ncols,
                               const ExactRunSettings &settings) {
  // Below this size the exact search is over before a heuristic would be.
  constexpr int kHeuristicStartRows = 14;
  if (static_cast<int>(alignment.rows.size()) < kHeuristicStartRows) return HeuristicResult{};
  checkShape(alignment, static_cast<int>(alignment.rows.size()), ncols);
  const std::vector<const char *> rows = rowPointers(alignment.rows);
  HeuristicSettings s;
  s.rows = rows.data();
  s.nrows = static_cast<int>(rows.size());
  s.ncols = ncols;
  s.threads = std::max(settings.threads, 1);
  s.stop = settings.stop;
  s.deadline = settings.deadline;
  s.maxTrees = 1;
  return heuristicSearch(s);
}

namespace {

// An exact search cut short may not have met a tree as good as the
// heuristic's (its starting bound hid the others): the heuristic's tree is
// then the best so far, and the exact search's best trees become near trees
// when within keepWithin of it.
void keepStartIfLower(ReplicateResult &result, const HeuristicResult &start, int keepWithin) {
  if (!result.trees.empty() && result.score <= start.best) return;
  std::vector<ScoredTree> near;
  for (TreeArrays &t : result.trees) {
    if (result.score <= start.best + keepWithin) near.push_back({result.score, std::move(t)});
  }
  for (ScoredTree &t : result.near) {
    if (t.score <= start.best + keepWithin) near.push_back(std::move(t));
  }
  result.near = std::move(near);
  result.nearCount = 0;
  result.counted.reset();
  result.trees = {TreeArrays{start.trees.front().nodes, start.trees.front().children}};
  result.score = start.best;
  result.lowerBound = std::min(result.lowerBound, start.best);
}

}  // namespace

ReplicateResult searchAlignmentExactly(const Replicate &alignment, int ncols,
                                       const ExactRunSettings &settings) {
  return searchAlignmentFrom(alignment, ncols, settings,
                             alignmentStart(alignment, ncols, settings));
}

ReplicateResult searchAlignmentFrom(const Replicate &alignment, int ncols,
                                    const ExactRunSettings &settings,
                                    const HeuristicResult &start) {
  const int nrows = static_cast<int>(alignment.rows.size());
  checkShape(alignment, nrows, ncols);
  const std::vector<const char *> rows = rowPointers(alignment.rows);
  ExactSettings s = searchSettings(rows, ncols, std::max(settings.threads, 1), settings);
  s.keepWithin = settings.keepWithin;
  s.progress = settings.progress;
  s.checkpoint = settings.checkpoint;
  s.checkpointEvery = settings.checkpointEvery;
  s.resumeFrom = settings.resumeFrom;
  if (!start.trees.empty()) s.initialBound = start.best;
  // From the heuristic's score, passes below it prove a rising lower bound
  // for 1 to 2% more work, so that a search cut short has a bound near its
  // best; from the greedy start alone, often far above the best, they cost
  // about as much as the search again.
  s.deepen = !start.trees.empty();
  ReplicateResult result = exactReplicateResult(alignment.index, exactSearch(s));
  if (!result.proven && !start.trees.empty()) keepStartIfLower(result, start, s.keepWithin);
  return result;
}

int scoreOfTree(const TreeArrays &tree, const std::vector<std::string> &rows, int ncols) {
  const int nrows = static_cast<int>(rows.size());
  const std::string problem = shapeProblem("the rows scored", rows, nrows, ncols);
  if (!problem.empty()) throw std::invalid_argument(problem);
  const std::vector<const char *> pointers = rowPointers(rows);
  FitchScorer scorer(pointers.data(), nrows, ncols);
  const TreePtr record = treeFromArrays(tree, nrows);
  return scorer.score(record.get());
}

std::chrono::steady_clock::time_point shareOfTimeLeft(
    std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point runDeadline,
    std::size_t left, int threads) {
  if (runDeadline == std::chrono::steady_clock::time_point::max()) return runDeadline;
  if (now >= runDeadline) return now;
  const std::size_t perRound = static_cast<std::size_t>(std::max(threads, 1));
  const auto rounds =
      static_cast<long long>((std::max<std::size_t>(left, 1) + perRound - 1) / perRound);
  return now + (runDeadline - now) / rounds;
}

void searchReplicatesExactly(std::span<const Replicate> todo, int nrows, int ncols,
                             const TreeArrays &reference, const ExactRunSettings &settings,
                             const std::function<void(ReplicateResult &&)> &onResult) {
  const int threads = std::max(settings.threads, 1);
  std::mutex resultLock;
  auto runOne = [&](std::size_t i) {
    const Replicate &job = todo[i];
    checkShape(job, nrows, ncols);
    // The last replicates share the threads that the others leave idle.
    const std::size_t left = todo.size() - i;
    const int share = left >= static_cast<std::size_t>(threads)
                          ? 1
                          : std::max(1, threads / static_cast<int>(left));
    const int bound = scoreOfTree(reference, job.rows, ncols);
    const std::vector<const char *> rows = rowPointers(job.rows);
    ExactSettings s = searchSettings(rows, ncols, share, settings);
    s.initialBound = bound;
    s.deadline =
        shareOfTimeLeft(std::chrono::steady_clock::now(), settings.deadline, left, threads);
    ExactResult found = exactSearch(s);
    if (!found.finished && stopAsked(settings)) {
      throw SearchStopped("the exact search of " + searchSubject(job.index) +
                          " was stopped before it finished; it is dropped");
    }
    ReplicateResult result =
        found.finished ? exactReplicateResult(job.index, std::move(found))
                       : cutReplicateResult(job.index, std::move(found), reference, bound);
    std::lock_guard<std::mutex> lock(resultLock);
    onResult(std::move(result));
  };
  runJobsOnThreads(todo.size(), threads, [&]() -> JobRunner { return runOne; });
}

}  // namespace brenvik::driver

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
#include "rules/shape.h"
#include "tree/search/fitch.h"

namespace brenvik::driver {

namespace {

// Refuses rows of another shape than nrows x ncols, naming the search.
void checkShape(const Replicate &job, int nrows, int ncols) {
  const std::string problem = shapeProblem(replicateLabel(job.index), job.rows, nrows, ncols);
  if (!problem.empty()) throw std::invalid_argument(problem);
}

std::vector<const char *> rowPointers(const std::vector<std::string> &rows) {
  std::vector<const char *> out;
  for (const std::string &row : rows) out.push_back(row.c_str());
  return out;
}

// One exact search of `job`: its best trees and, when keepWithin > 0, the
// trees above the best within keepWithin of it.
ReplicateResult searchOne(const Replicate &job, int ncols, int threads, int keepWithin,
                          int initialBound, const ExactRunSettings &settings,
                          std::function<void(long long, int)> progress) {
  const std::vector<const char *> rows = rowPointers(job.rows);
  ExactSettings s;
  s.rows = rows.data();
  s.nrows = static_cast<int>(rows.size());
  s.ncols = ncols;
  s.keepWithin = keepWithin;
  s.threads = threads;
  s.stop = settings.stop;
  s.progress = std::move(progress);
  s.initialBound = initialBound;
  ExactResult found = exactSearch(s);
  if (!found.finished) {
    const std::string which =
        job.index == kAlignmentIndex ? "the alignment" : replicateLabel(job.index);
    throw SearchStopped("the exact search of " + which +
                        " was stopped before it finished: no exact answer was reached for it; "
                        "nothing is written as if it were exact");
  }
  return exactReplicateResult(job.index, std::move(found));
}

}  // namespace

ReplicateResult exactReplicateResult(int index, ExactResult &&found) {
  ReplicateResult result;
  result.index = index;
  result.score = found.best;
  for (ExactTree &t : found.trees) {
    TreeArrays arrays{std::move(t.nodes), std::move(t.children)};
    if (t.score == found.best) {
      result.trees.push_back(std::move(arrays));
    } else {
      result.near.push_back({t.score, std::move(arrays)});
    }
  }
  return result;
}

// A score some tree of `job` reaches, found by a short heuristic search, so
// that the exact search starts with a bound near the best and what remains is
// the proof; -1 when the search was stopped first.
int heuristicStart(const Replicate &job, int ncols, int threads, const std::atomic<bool> *stop) {
  const std::vector<const char *> rows = rowPointers(job.rows);
  HeuristicSettings s;
  s.rows = rows.data();
  s.nrows = static_cast<int>(rows.size());
  s.ncols = ncols;
  s.threads = threads;
  s.stop = stop;
  s.maxTrees = 1;
  const HeuristicResult found = heuristicSearch(s);
  return found.trees.empty() ? -1 : found.best;
}

ReplicateResult searchAlignmentExactly(const Replicate &alignment, int ncols,
                                       const ExactRunSettings &settings) {
  const int nrows = static_cast<int>(alignment.rows.size());
  checkShape(alignment, nrows, ncols);
  const int threads = std::max(settings.threads, 1);
  // Below this size the exact search is over before a heuristic would be.
  constexpr int kHeuristicStartRows = 14;
  const int start =
      nrows >= kHeuristicStartRows ? heuristicStart(alignment, ncols, threads, settings.stop) : -1;
  return searchOne(alignment, ncols, threads, settings.keepWithin, start, settings,
                   settings.progress);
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
    ReplicateResult result = searchOne(job, ncols, share, 0, bound, settings, {});
    std::lock_guard<std::mutex> lock(resultLock);
    onResult(std::move(result));
  };
  runJobsOnThreads(todo.size(), threads, [&]() -> JobRunner { return runOne; });
}

}  // namespace brenvik::driver

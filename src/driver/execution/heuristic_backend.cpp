// The heuristic search in this process, behind the search backend: the
// alignment with every thread, then the replicates, one thread each. Its
// answers are never proven: each carries the bound that the exact search
// would start from (the cost every tree pays plus the per-column bound of
// the whole history), which no tree can score below.
#include "driver/execution/heuristic_backend.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "driver/execution/job_threads.h"
#include "driver/trees/tree_records.h"
#include "engines/exact/exact.h"
#include "engines/heuristic/heuristic.h"
#include "engines/planes/packed_alignment.h"
#include "rules/shape.h"

namespace brenvik::driver {

using planes::rowPointers;

namespace {

using Clock = std::chrono::steady_clock;

// The lowest score any duplication tree of `rows` can reach, as the exact
// search proves it before its first step.
int provenFloor(const std::vector<const char *> &rows, int ncols) {
  ExactSettings s;
  s.rows = rows.data();
  s.nrows = static_cast<int>(rows.size());
  s.ncols = ncols;
  const UnitState root = unitState(s, ExactUnit{});
  return root.score + root.lowerBound;
}

// Each search its own seed, from the run's seed and the search's index alone,
// so that a replicate's answer does not depend on which thread took it.
std::uint64_t searchSeed(std::uint64_t runSeed, int index) {
  return runSeed ^ (0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(index + 2));
}

class HeuristicHere : public SearchBackend {
 public:
  HeuristicHere(int threads, std::uint64_t seed, long long timeLimitSeconds)
      : threads_(threads), seed_(seed), timeLimitSeconds_(timeLimitSeconds) {}

  void search(const SearchJobs &jobs, const SearchControl &control,
              SearchListener &listener) override {
    const Clock::time_point deadline = timeLimitSeconds_ > 0
                                           ? Clock::now() + std::chrono::seconds(timeLimitSeconds_)
                                           : Clock::time_point::max();
    std::size_t first = 0;
    if (jobs.alignmentFirst()) {
      auto progress = [&listener](const HeuristicProgress &h) {
        SearchProgress p;
        p.explored = h.treesScored;
        p.best = h.best;
        listener.progress(p);
      };
      listener.result(
          searchOne(jobs.searches.front(), jobs, threads_, control, deadline, progress));
      first = 1;
    }
    std::mutex resultLock;
    const std::size_t count = jobs.searches.size() - first;
    auto runOne = [&](std::size_t i) {
      ReplicateResult r = searchOne(jobs.searches[first + i], jobs, 1, control, deadline, {});
      std::lock_guard<std::mutex> lock(resultLock);
      listener.result(std::move(r));
    };
    runJobsOnThreads(count, threads_, [&]() -> JobRunner { return runOne; });
  }

  std::string runningText() const override {
    return std::to_string(threads_) + (threads_ == 1 ? " thread" : " threads") +
           " in this process, heuristic search";
  }

 private:
  ReplicateResult searchOne(const Replicate &job, const SearchJobs &jobs, int threads,
                            const SearchControl &control, Clock::time_point deadline,
                            std::function<void(const HeuristicProgress &)> progress) const {
    const std::string problem =
        shapeProblem(replicateLabel(job.index), job.rows, jobs.nrows, jobs.ncols);
    if (!problem.empty()) throw std::invalid_argument(problem);
    if (control.stop != nullptr && control.stop->load()) throw SearchStopped("");
    const std::vector<const char *> rows = rowPointers(job.rows);
    HeuristicSettings s;
    s.rows = rows.data();
    s.nrows = jobs.nrows;
    s.ncols = jobs.ncols;
    s.threads = threads;
    s.seed = searchSeed(seed_, job.index);
    s.stop = control.stop;
    s.deadline = deadline;
    s.progress = std::move(progress);
    HeuristicResult found = heuristicSearch(s);
    // A search stopped by a signal before its first tree has nothing to give.
    if (found.trees.empty()) throw SearchStopped("");
    return heuristicReplicateResult(job.index, std::move(found), provenFloor(rows, jobs.ncols),
                                    jobs.nrows);
  }

  int threads_;
  std::uint64_t seed_;
  long long timeLimitSeconds_;
};

}  // namespace

ReplicateResult heuristicReplicateResult(int index, HeuristicResult &&found, int floor, int nrows) {
  ReplicateResult result;
  result.index = index;
  result.score = found.best;
  for (ExactTree &t : found.trees) {
    result.trees.push_back(TreeArrays{std::move(t.nodes), std::move(t.children)});
  }
  canonicalizeResult(result, nrows);
  result.lowerBound = std::min(floor, found.best);
  // Never proven: even when the best meets the bound, trees the search did
  // not meet may tie with it.
  result.proven = false;
  return result;
}

std::unique_ptr<SearchBackend> makeHeuristicBackend(const Options &o) {
  return std::make_unique<HeuristicHere>(o.threads, o.seed, o.timeLimit);
}

}  // namespace brenvik::driver

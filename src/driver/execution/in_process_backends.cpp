// The searches in this process: the exact search (exact_runs.h) and the
// exhaustive search (local_search.h), each behind the search backend.
#include <stdexcept>
#include <utility>

#include "driver/execution/exact_runs.h"
#include "driver/execution/heuristic_backend.h"
#include "driver/execution/local_search.h"
#include "driver/execution/search_backend.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver {

namespace {

std::string threadsText(int threads) {
  return std::to_string(threads) + (threads == 1 ? " thread" : " threads") + " in this process";
}

// The alignment on every thread, then the replicates, one thread each, each
// from the score that the alignment's first best tree reaches on its rows.
// The alignment's search reports its progress and checkpoints, and takes up
// the checkpoint of an earlier run.
class ExactHere : public SearchBackend {
 public:
  explicit ExactHere(int threads) : threads_(threads) {}

  void search(const SearchJobs &jobs, const SearchControl &control,
              SearchListener &listener) override {
    ExactRunSettings settings;
    settings.threads = threads_;
    settings.keepWithin = jobs.keepWithin;
    settings.maxTrees = jobs.maxTrees;
    settings.stop = control.stop;
    settings.deadline = control.deadline;
    const TreeArrays reference = jobs.alignmentFirst()
                                     ? searchAlignment(jobs, settings, control, listener)
                                     : *jobs.reference;
    searchReplicatesExactly(jobs.replicates(), jobs.nrows, jobs.ncols, reference, settings,
                            [&listener](ReplicateResult &&r) { listener.result(std::move(r)); });
  }

  std::string runningText() const override { return threadsText(threads_); }

 private:
  // The alignment's search, its result handed on; returns its first best
  // tree (in the canonical order, as a resumed run takes it from the results
  // file) for the replicates to start from. Throws SearchStopped after
  // handing on a search cut short by the stop flag.
  static TreeArrays searchAlignment(const SearchJobs &jobs, ExactRunSettings settings,
                                    const SearchControl &control, SearchListener &listener) {
    settings.progress = [&listener](long long explored, int best, int lowerBound) {
      SearchProgress p;
      p.explored = explored;
      p.best = best;
      p.lowerBound = lowerBound;
      listener.progress(p);
    };
    settings.checkpoint = [&listener](const ExactCheckpoint &c) { listener.checkpoint(c); };
    settings.resumeFrom = jobs.checkpoint;
    ReplicateResult found = searchAlignmentExactly(jobs.searches.front(), jobs.ncols, settings);
    canonicalizeResult(found, jobs.nrows);
    TreeArrays reference = found.trees.front();
    const bool cut = !found.proven;
    listener.result(std::move(found));
    if (cut && control.stop != nullptr && control.stop->load()) {
      throw SearchStopped("the alignment's search was cut short");
    }
    return reference;
  }

  int threads_;
};

// Every search scored tree by tree, one search per thread, the alignment
// first among them so that its trees come early.
class ExhaustiveHere : public SearchBackend {
 public:
  ExhaustiveHere(int threads, bool verbose) : threads_(threads), verbose_(verbose) {}

  void search(const SearchJobs &jobs, const SearchControl &control,
              SearchListener &listener) override {
    const std::vector<Replicate> &todo = jobs.searches;
    const std::string cost =
        exhaustiveCostNotice(jobs.nrows, static_cast<int>(todo.size()), threads_);
    if (!cost.empty()) listener.notice(cost);
    std::size_t done = 0;
    searchInProcess(
        todo, jobs.nrows, jobs.ncols, threads_, verbose_,
        [&](ReplicateResult &&r) {
          ++done;
          listener.result(std::move(r));
        },
        control.stop);
    if (done < todo.size() && control.stop != nullptr && control.stop->load()) {
      throw SearchStopped("");
    }
  }

  std::string runningText() const override { return threadsText(threads_); }

 private:
  int threads_;
  bool verbose_;
};

}  // namespace

std::unique_ptr<SearchBackend> makeInProcessBackend(const Options &o) {
  if (o.pvm) throw std::runtime_error("this program was built without the search over PVM");
  if (o.search == SearchEngine::Exhaustive)
    return std::make_unique<ExhaustiveHere>(o.threads, o.verbose);
  if (o.search == SearchEngine::Heuristic) return makeHeuristicBackend(o);
  return std::make_unique<ExactHere>(o.threads);
}

}  // namespace brenvik::driver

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
class ExactHere : public SearchBackend {
 public:
  explicit ExactHere(int threads) : threads_(threads) {}

  void search(const SearchJobs &jobs, const SearchControl &control,
              SearchListener &listener) override {
    ExactRunSettings settings;
    settings.threads = threads_;
    settings.keepWithin = jobs.keepWithin;
    settings.stop = control.stop;
    TreeArrays reference;
    if (jobs.alignmentFirst()) {
      settings.progress = [&listener](long long explored, int best) {
        SearchProgress p;
        p.explored = explored;
        p.best = best;
        listener.progress(p);
      };
      ReplicateResult found = searchAlignmentExactly(jobs.searches.front(), jobs.ncols, settings);
      settings.progress = nullptr;
      // The replicates start from the first best tree in the canonical order,
      // as a resumed run takes it from the results file.
      canonicalizeResult(found, jobs.nrows);
      reference = found.trees.front();
      listener.result(std::move(found));
    } else {
      reference = *jobs.reference;
    }
    searchReplicatesExactly(jobs.replicates(), jobs.nrows, jobs.ncols, reference, settings,
                            [&listener](ReplicateResult &&r) { listener.result(std::move(r)); });
  }

  std::string runningText() const override { return threadsText(threads_); }

 private:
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

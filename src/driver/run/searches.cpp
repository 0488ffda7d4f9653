// Step 3 of a run: search the alignment and every replicate not done yet
// with the run's search backend, each result on disk before anything else is
// done with it.
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "driver/execution/progress.h"
#include "driver/execution/search_backend.h"
#include "driver/execution/stop_signals.h"
#include "driver/run/steps.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver::steps {

namespace {

// Where the backend's reports go, from any thread: each result put in the
// canonical order, then the results file first, then the progress line or
// bar and the table of done searches; notices to standard error and the log.
class RunListener : public SearchListener {
 public:
  RunListener(Records &records, int nrows, int replicates, int resumed, bool progressBar,
              bool unitsLine)
      : records_(records),
        nrows_(nrows),
        line_(progressBar),
        bar_(replicates, resumed, progressBar && !unitsLine),
        unitsLine_(unitsLine) {}

  void result(ReplicateResult &&r) override {
    canonicalizeResult(r, nrows_);
    std::lock_guard<std::mutex> lock(lock_);
    records_.writer->append(r);  // on disk before anything else is done with it
    if (r.index == kAlignmentIndex) {
      // The alignment's line gives way to the replicates' bar.
      if (!unitsLine_) line_.finish();
    } else {
      bar_.step();
    }
    const int index = r.index;
    records_.done.emplace(index, std::move(r));
  }

  void progress(const SearchProgress &p) override {
    if (p.kind == SearchProgress::Kind::Units) {
      line_.showUnits(p.answered, p.units, p.best, p.bound, p.searchesDone, replicatesToDo_);
    } else {
      line_.update(p.explored, p.best);
    }
  }

  void notice(const std::string &message) override {
    std::lock_guard<std::mutex> lock(lock_);
    line_.clear();
    bar_.clear();
    std::fprintf(stderr, "brenvik: %s\n", message.c_str());
    records_.warnings.push_back(message);
  }

  void setReplicatesToDo(int n) { replicatesToDo_ = n; }

  int replicatesDone() {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(records_.done.size() - records_.done.count(kAlignmentIndex));
  }

  void finish() {
    line_.finish();
    bar_.finish();
  }

 private:
  std::mutex lock_;
  Records &records_;
  int nrows_;
  ExactProgress line_;
  ProgressBar bar_;
  bool unitsLine_;
  int replicatesToDo_ = 0;
};

// The message of a run that stops before its end: what stopped it, then how
// many replicates are kept (every answered one is in the results file
// already) and how to go on.
std::string stoppedRun(const std::string &what, int kept, int replicates,
                       const std::string &resultsPath) {
  // With no replicates asked for, only the alignment's search can be left.
  if (replicates == 0) {
    return what + "; no replicates were asked for and the alignment's search did not finish: " +
           "add --resume to the same command to search it";
  }
  return what + "; " + std::to_string(kept) + " of " + std::to_string(replicates) +
         " replicates are done and kept in " + resultsPath +
         ": add --resume to the same command to search the other " +
         std::to_string(replicates - kept);
}

// The searches left: the alignment first when no earlier run did it, then
// the replicates not done yet.
SearchJobs jobsLeft(const Options &o, Inputs &in, const Records &records) {
  SearchJobs jobs;
  jobs.nrows = in.parameters.rows;
  jobs.ncols = in.parameters.columns;
  jobs.keepWithin = o.keepWithin;
  if (records.done.count(kAlignmentIndex) == 0) {
    jobs.searches.push_back(Replicate{kAlignmentIndex, in.alignment.rows});
  } else {
    jobs.reference = &records.done.at(kAlignmentIndex).trees.front();
  }
  for (Replicate &r : in.replicates) {
    if (records.done.count(r.index) == 0) jobs.searches.push_back(std::move(r));
  }
  in.replicates.clear();
  return jobs;
}

}  // namespace

int searchAll(const Options &o, SearchBackend &backend, Inputs &in, Records &records,
              bool progressBar) {
  const int resumed = static_cast<int>(records.done.size() - records.done.count(kAlignmentIndex));
  SearchJobs jobs = jobsLeft(o, in, records);
  const int searched = static_cast<int>(jobs.replicates().size());
  RunListener listener(records, jobs.nrows, in.parameters.replicates, resumed, progressBar,
                       backend.reportsUnits());
  listener.setReplicatesToDo(searched);
  // SIGINT and SIGTERM stop the searches in this process (those under way
  // are dropped) and the run, keeping what is done; over PVM the session's
  // own signal policy does the same (execution/pvm/session.h).
  StopSignals stops;
  SearchControl control;
  control.stop = stops.flag();
  try {
    backend.search(jobs, control, listener);
  } catch (const SearchStopped &e) {
    const std::string detail = e.what();
    throw std::runtime_error(
        stoppedRun(stopSignalText(stops.received()) + (detail.empty() ? "" : ": " + detail),
                   listener.replicatesDone(), in.parameters.replicates, records.resultsPath));
  } catch (const ResultsFileError &) {
    throw;
  } catch (const std::runtime_error &e) {
    throw std::runtime_error(stoppedRun(e.what(), listener.replicatesDone(),
                                        in.parameters.replicates, records.resultsPath));
  }
  listener.finish();
  return searched;
}

}  // namespace brenvik::driver::steps

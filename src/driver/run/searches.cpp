// Step 3 of a run: search the alignment and every replicate not done yet
// with the run's search backend, each result on disk before anything else is
// done with it, until the time limit or a stop signal.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "driver/execution/progress.h"
#include "driver/execution/search_backend.h"
#include "driver/execution/stop_signals.h"
#include "driver/run/steps.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver::steps {

namespace {

// How the listener shows progress.
struct Showing {
  bool terminal = false;   // the progress line or bar (standard error is a terminal)
  bool unitsLine = false;  // the backend reports units
  bool newBests = false;   // --verbose: a line for each new best score of the alignment
  long long interval = 0;  // seconds between plain lines when not on a terminal
  int replicatesToDo = 0;  // replicates this run searches
};

// Where the backend's reports go, from any thread: each result put in the
// canonical order, then the results file first, then the progress line or
// bar and the table of done searches; the alignment's checkpoints to their
// file; notices to standard error and the log.
class RunListener : public SearchListener {
 public:
  RunListener(Records &records, int nrows, long long maxTrees, int replicates, int resumed,
              const Showing &showing)
      : records_(records),
        nrows_(nrows),
        maxTrees_(maxTrees),
        showing_(showing),
        line_(showing.terminal),
        bar_(replicates, resumed, showing.terminal && !showing.unitsLine),
        start_(std::chrono::steady_clock::now()) {}

  void result(ReplicateResult &&r) override {
    canonicalizeResult(r, nrows_);
    cutToMaxTrees(r, maxTrees_, nrows_);
    std::lock_guard<std::mutex> lock(lock_);
    records_.writer->append(r);  // on disk before anything else is done with it
    if (r.index == kAlignmentIndex) {
      // The alignment's line gives way to the replicates' bar.
      if (!showing_.unitsLine) line_.finish();
      latest_.best = r.score;
      latest_.lowerBound = r.provenLowerBound();
      if (r.proven) dropCheckpoint();
    } else {
      bar_.step();
      ++replicatesRecorded_;
      latest_.searchesDone = replicatesRecorded_;
    }
    const int index = r.index;
    records_.done.insert_or_assign(index, std::move(r));
  }

  void progress(const SearchProgress &p) override {
    std::lock_guard<std::mutex> lock(lock_);
    if (showing_.newBests && p.best >= 0 && p.best != latest_.best) newBest(p);
    const int done = latest_.searchesDone;
    latest_ = p;
    if (p.kind == SearchProgress::Kind::Alignment) latest_.searchesDone = done;
    if (p.kind == SearchProgress::Kind::Units) {
      line_.showUnits(p, showing_.replicatesToDo);
    } else {
      line_.update(p.explored, p.best, p.lowerBound);
    }
  }

  void checkpoint(const ExactCheckpoint &state) override {
    std::lock_guard<std::mutex> lock(lock_);
    try {
      writeCheckpointFile(records_.checkpointPath, records_.checkpointOwner, state);
    } catch (const std::exception &e) {
      // The search goes on; only a resume would miss it.
      if (!checkpointFailed_) warn(std::string("warning: ") + e.what() + "; the search goes on");
      checkpointFailed_ = true;
    }
  }

  void notice(const std::string &message) override {
    std::lock_guard<std::mutex> lock(lock_);
    warn(message);
  }

  // The plain line of a batch job.
  std::string batchLine() {
    std::lock_guard<std::mutex> lock(lock_);
    return batchProgressLine(latest_, showing_.replicatesToDo, elapsed());
  }

  int replicatesRecorded() {
    std::lock_guard<std::mutex> lock(lock_);
    return replicatesRecorded_;
  }

  void finish() {
    line_.finish();
    bar_.finish();
  }

 private:
  double elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  void warn(const std::string &message) {
    line_.clear();
    bar_.clear();
    std::fprintf(stderr, "brenvik: %s\n", message.c_str());
    records_.warnings.push_back(message);
  }

  void newBest(const SearchProgress &p) {
    line_.clear();
    std::fprintf(stderr, "brenvik: %s\n", newBestLine(p, elapsed()).c_str());
  }

  // The search it was kept for has ended.
  void dropCheckpoint() {
    std::error_code ec;
    std::filesystem::remove(records_.checkpointPath, ec);
  }

  std::mutex lock_;
  Records &records_;
  int nrows_;
  long long maxTrees_;  // the trees kept of each list (0: all)
  Showing showing_;
  ExactProgress line_;
  ProgressBar bar_;
  std::chrono::steady_clock::time_point start_;
  SearchProgress latest_;  // what the batch lines tell
  int replicatesRecorded_ = 0;
  bool checkpointFailed_ = false;
};

}  // namespace

int provenReplicates(const Records &records) {
  int count = 0;
  for (const auto &[index, r] : records.done) count += index != kAlignmentIndex && r.proven ? 1 : 0;
  return count;
}

namespace {

// The message of a run that stops before its end with nothing to write: what
// stopped it, then how many replicates are kept (every answered one is in the
// results file already) and how to go on.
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

// The message of a run stopped by a signal once the alignment has an
// answer: the outputs are written from what is done, and how to go on.
std::string stoppedWithOutputs(const std::string &what, const Records &records, int replicates) {
  const ReplicateResult &alignment = records.done.at(kAlignmentIndex);
  const int kept = provenReplicates(records);
  std::string text = what + "; the outputs are written from what is done: ";
  if (!alignment.proven) {
    std::error_code ec;
    text += "the alignment's best trees so far (not proven optimal";
    if (std::filesystem::exists(records.checkpointPath, ec)) {
      text += "; its search is kept in " + records.checkpointPath;
    }
    text += ") and ";
  }
  if (replicates == 0) {
    return text + "no replicates, none being asked for; add --resume to the same command to go on";
  }
  text += std::to_string(kept) + " of " + std::to_string(replicates) + " replicates (kept in " +
          records.resultsPath + "); add --resume to the same command to ";
  return text +
         (alignment.proven ? "search the other " + std::to_string(replicates - kept) : "go on");
}

bool provenIn(const Records &records, int index) {
  const auto found = records.done.find(index);
  return found != records.done.end() && found->second.proven;
}

// The searches left: the alignment first when no earlier run found its
// proven answer (taking up its checkpoint), then the replicates without one.
SearchJobs jobsLeft(const Options &o, Inputs &in, const Records &records) {
  SearchJobs jobs;
  jobs.nrows = in.parameters.rows;
  jobs.ncols = in.parameters.columns;
  jobs.keepWithin = o.keepWithin;
  jobs.maxTrees = o.maxTrees;
  if (!provenIn(records, kAlignmentIndex)) {
    jobs.searches.push_back(Replicate{kAlignmentIndex, in.alignment.rows});
    if (records.checkpoint) jobs.checkpoint = &records.checkpoint->state;
  } else {
    jobs.reference = &records.done.at(kAlignmentIndex).trees.front();
  }
  for (Replicate &r : in.replicates) {
    if (!provenIn(records, r.index)) jobs.searches.push_back(std::move(r));
  }
  in.replicates.clear();
  return jobs;
}

}  // namespace

SearchOutcome searchAll(const Options &o, SearchBackend &backend, Inputs &in, Records &records,
                        bool progressBar, std::chrono::steady_clock::time_point started) {
  const int resumed = provenReplicates(records);
  SearchJobs jobs = jobsLeft(o, in, records);
  Showing showing;
  showing.terminal = progressBar;
  showing.unitsLine = backend.reportsUnits();
  showing.newBests = o.verbose && o.search == SearchEngine::Exact;
  showing.replicatesToDo = static_cast<int>(jobs.replicates().size());
  RunListener listener(records, jobs.nrows, jobs.maxTrees, in.parameters.replicates, resumed,
                       showing);
  SearchOutcome outcome;
  // SIGINT and SIGTERM stop the searches in this process (the alignment's
  // under way gives its best so far, the replicates' are dropped) and the
  // run, keeping what is done; over PVM the session's own signal policy does
  // the same (execution/pvm/session.h).
  StopSignals stops;
  SearchControl control;
  control.stop = stops.flag();
  control.deadline = runDeadline(started, o.timeLimit);
  try {
    std::optional<PeriodicLines> lines;
    if (!progressBar) {
      lines.emplace(std::chrono::seconds(o.progressInterval),
                    [&listener] { return listener.batchLine(); });
    }
    backend.search(jobs, control, listener);
  } catch (const SearchStopped &e) {
    const std::string detail = e.what();
    // Over PVM the session catches the signal, and the backend names it.
    const std::string what =
        stops.received() == 0 && !detail.empty()
            ? detail
            : stopSignalText(stops.received()) + (detail.empty() ? "" : ": " + detail);
    listener.finish();
    if (records.done.count(kAlignmentIndex) == 0) {
      throw std::runtime_error(stoppedRun(what, provenReplicates(records), in.parameters.replicates,
                                          records.resultsPath));
    }
    outcome.stopped = stoppedWithOutputs(what, records, in.parameters.replicates);
  } catch (const CheckpointMismatch &e) {
    throw std::runtime_error("cannot take up the alignment's search from " +
                             records.checkpointPath + ": " + e.what() +
                             "; it belongs to another search: remove it to search the alignment "
                             "from the start");
  } catch (const ResultsFileError &) {
    throw;
  } catch (const std::runtime_error &e) {
    throw std::runtime_error(stoppedRun(e.what(), provenReplicates(records),
                                        in.parameters.replicates, records.resultsPath));
  }
  listener.finish();
  outcome.replicatesSearched = listener.replicatesRecorded();
  return outcome;
}

}  // namespace brenvik::driver::steps

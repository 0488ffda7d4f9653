// Step 3 of a run: search the alignment and every replicate not done yet, in
// this process or over PVM, each result on disk before anything else is done
// with it.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "driver/execution/exact_runs.h"
#include "driver/execution/local_search.h"
#include "driver/execution/progress.h"
#include "driver/execution/stop_signals.h"
#include "driver/run/steps.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver::steps {

namespace {

// Joins a thread however the scope is left.
class JoiningThread {
 public:
  template <typename F>
  explicit JoiningThread(F &&f) : thread_(std::forward<F>(f)) {}
  ~JoiningThread() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// The search of the alignment itself is entered in the results file like a
// replicate, under the index kAlignmentIndex.
Replicate alignmentJob(const Alignment &a) {
  Replicate r;
  r.index = kAlignmentIndex;
  r.rows = a.rows;
  return r;
}

// Where results go as they come, from any thread: put in the canonical order,
// then the results file first, then the progress bar and the table of done
// searches.
class Recorder {
 public:
  Recorder(Records &records, ProgressBar &bar, int nrows)
      : records_(records), bar_(bar), nrows_(nrows) {}

  void operator()(ReplicateResult &&r) {
    canonicalizeResult(r, nrows_);
    std::lock_guard<std::mutex> lock(lock_);
    records_.writer->append(r);  // on disk before anything else is done with it
    if (r.index != kAlignmentIndex) bar_.step();
    const int index = r.index;
    records_.done.emplace(index, std::move(r));
    ++searches_;
  }

  // Searches recorded by this run (the alignment's included).
  std::size_t searchesDone() {
    std::lock_guard<std::mutex> lock(lock_);
    return searches_;
  }

  // A notice of the PVM run, one line on standard error.
  void notice(const std::string &message) {
    std::lock_guard<std::mutex> lock(lock_);
    bar_.clear();
    std::fprintf(stderr, "brenvik: %s\n", message.c_str());
    records_.warnings.push_back(message);
  }

  int replicatesDone() {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(records_.done.size() - records_.done.count(kAlignmentIndex));
  }

 private:
  std::mutex lock_;
  Records &records_;
  ProgressBar &bar_;
  int nrows_;
  std::size_t searches_ = 0;
};

// The message of a run that stops before its end: what stopped it, then how
// many replicates are kept (every answered one is in the results file
// already) and how to go on.
std::string stoppedRun(const std::string &what, int kept, int replicates,
                       const std::string &resultsPath) {
  return what + "; " + std::to_string(kept) + " of " + std::to_string(replicates) +
         " replicates are done and kept in " + resultsPath +
         ": add --resume to the same command to search the other " +
         std::to_string(replicates - kept);
}

// The exact search: the alignment first on every thread (its first best tree
// gives each replicate a score to start from), then the replicates. SIGINT
// and SIGTERM stop it with a message; what finished stays recorded.
void searchExactly(const Options &o, const Inputs &in, Records &records, bool alignmentToDo,
                   const std::vector<Replicate> &todo, Recorder &recorder, bool progressBar) {
  StopSignals stops;
  ExactRunSettings settings;
  settings.threads = o.threads;
  settings.keepWithin = o.keepWithin;
  settings.stop = stops.flag();
  try {
    if (alignmentToDo) {
      ExactProgress progress(progressBar);
      settings.progress = [&](long long explored, int best) { progress.update(explored, best); };
      ReplicateResult found =
          searchAlignmentExactly(alignmentJob(in.alignment), in.parameters.columns, settings);
      progress.finish();
      settings.progress = nullptr;
      recorder(std::move(found));
    }
    const TreeArrays reference = records.done.at(kAlignmentIndex).trees.front();
    searchReplicatesExactly(todo, in.parameters.rows, in.parameters.columns, reference, settings,
                            [&](ReplicateResult &&r) { recorder(std::move(r)); });
  } catch (const SearchStopped &e) {
    throw std::runtime_error(stoppedRun(stopSignalText(stops.received()) + ": " + e.what() +
                                            "; nothing is written as if it were exact",
                                        recorder.replicatesDone(), in.parameters.replicates,
                                        records.resultsPath));
  }
}

// The settings of a PVM run from the options; its notices go to the recorder
// (after `clearLine`, which clears a progress line that is drawn).
PvmSettings pvmSettingsOf(const Options &o, const Inputs &in, Recorder &recorder,
                          std::function<void()> clearLine = nullptr) {
  PvmSettings pvm;
  pvm.workers = o.workers;
  pvm.hostfile = o.hostfile;
  pvm.workerPath = in.workerPath;
  pvm.batch = o.batch;
  if (o.unitTimeout > 0) pvm.unitTimeout = o.unitTimeout;
  pvm.verbose = o.verbose;
  pvm.notice = [&recorder, clearLine](const std::string &message) {
    if (clearLine) clearLine();
    recorder.notice(message);
  };
  return pvm;
}

// Runs a search over PVM; a failure says what is kept (every answered search
// is in the results file already).
template <typename Search>
void keepingWhatIsDone(Recorder &recorder, int replicates, const std::string &resultsPath,
                       Search &&search) {
  try {
    search();
  } catch (const ResultsFileError &) {
    throw;
  } catch (const std::runtime_error &e) {
    throw std::runtime_error(
        stoppedRun(e.what(), recorder.replicatesDone(), replicates, resultsPath));
  }
}

// Searches in this process. SIGINT and SIGTERM stop the searches (those
// under way are dropped) and the run, keeping what is done, as over PVM.
void searchHere(const Options &o, const Inputs &in, const std::vector<Replicate> &todo,
                const std::string &resultsPath, Recorder &recorder) {
  StopSignals stops;
  searchInProcess(
      todo, in.parameters.rows, in.parameters.columns, o.threads, o.verbose,
      [&](ReplicateResult &&r) { recorder(std::move(r)); }, stops.flag());
  const int kept = recorder.replicatesDone();
  if (stops.received() != 0 && (recorder.searchesDone() < todo.size())) {
    throw std::runtime_error(
        stoppedRun(stopSignalText(stops.received()), kept, in.parameters.replicates, resultsPath));
  }
}

void searchReplicatesOverPvm(const Options &o, const RunEnvironment &env, const Inputs &in,
                             const std::vector<Replicate> &todo, const std::string &resultsPath,
                             Recorder &recorder, PvmRunStats &stats) {
  const PvmSettings pvm = pvmSettingsOf(o, in, recorder);
  keepingWhatIsDone(recorder, in.parameters.replicates, resultsPath, [&] {
    env.searchOverPvm(
        todo, in.parameters.rows, in.parameters.columns, pvm,
        [&](ReplicateResult &&r) { recorder(std::move(r)); }, &stats);
  });
}

// The exact search over PVM: the alignment and the replicates split into
// units that the workers share; the progress line shows the units answered,
// the best score and the bound.
void searchExactlyOverPvm(const Options &o, const RunEnvironment &env, const Inputs &in,
                          Records &records, bool alignmentToDo, const std::vector<Replicate> &todo,
                          Recorder &recorder, bool progressBar) {
  ExactProgress line(progressBar);
  const PvmSettings pvm = pvmSettingsOf(o, in, recorder, [&line] { line.clear(); });
  const Replicate alignment = alignmentJob(in.alignment);
  ExactJobs jobs;
  jobs.nrows = in.parameters.rows;
  jobs.ncols = in.parameters.columns;
  jobs.keepWithin = o.keepWithin;
  if (alignmentToDo) {
    jobs.alignment = &alignment;
  } else {
    jobs.reference = &records.done.at(kAlignmentIndex).trees.front();
  }
  jobs.replicates = &todo;
  const int replicates = static_cast<int>(todo.size());
  keepingWhatIsDone(recorder, in.parameters.replicates, records.resultsPath, [&] {
    env.searchExactOverPvm(
        jobs, pvm, [&](ReplicateResult &&r) { recorder(std::move(r)); },
        [&](const ExactFarmProgress &p) {
          line.showUnits(p.answered, p.units, p.best, p.bound, p.searchesDone, replicates);
        },
        &records.pvmStats);
  });
  line.finish();
}

// The alignment is searched in this process while the workers search the
// replicates.
void searchOverPvm(const Options &o, const RunEnvironment &env, const Inputs &in,
                   const std::vector<Replicate> &todo, bool alignmentToDo,
                   const std::string &resultsPath, Recorder &recorder, PvmRunStats &stats) {
  std::exception_ptr alignmentFailure;
  {
    JoiningThread local([&]() {
      // SIGTERM and SIGINT go to the farm's thread, which stops the run
      // (a daemon that is halted sends SIGTERM before it goes).
      sigset_t stops;
      sigemptyset(&stops);
      sigaddset(&stops, SIGTERM);
      sigaddset(&stops, SIGINT);
      pthread_sigmask(SIG_BLOCK, &stops, nullptr);
      if (!alignmentToDo) return;
      try {
        searchInProcess({alignmentJob(in.alignment)}, in.parameters.rows, in.parameters.columns, 1,
                        o.verbose, [&](ReplicateResult &&r) { recorder(std::move(r)); });
      } catch (...) {
        alignmentFailure = std::current_exception();
      }
    });
    if (!todo.empty()) searchReplicatesOverPvm(o, env, in, todo, resultsPath, recorder, stats);
  }
  if (alignmentFailure) std::rethrow_exception(alignmentFailure);
}

}  // namespace

int searchAll(const Options &o, const RunEnvironment &env, Inputs &in, Records &records,
              bool progressBar) {
  const bool alignmentToDo = records.done.count(kAlignmentIndex) == 0;
  std::vector<Replicate> todo;
  for (Replicate &r : in.replicates) {
    if (records.done.count(r.index) == 0) todo.push_back(std::move(r));
  }
  in.replicates.clear();
  const int searched = static_cast<int>(todo.size());
  const int resumed = static_cast<int>(records.done.size() - records.done.count(kAlignmentIndex));
  // The exact search over PVM draws a line of its own (units, best score, bound).
  const bool exactOverPvm = o.pvm && o.search == SearchEngine::Exact;
  ProgressBar bar(in.parameters.replicates, resumed, progressBar && !exactOverPvm);
  Recorder recorder(records, bar, in.parameters.rows);
  if (!o.pvm && o.search == SearchEngine::Exact) {
    searchExactly(o, in, records, alignmentToDo, todo, recorder, progressBar);
  } else if (!o.pvm) {
    const int searches = searched + (alignmentToDo ? 1 : 0);
    const std::string cost = exhaustiveCostNotice(in.parameters.rows, searches, o.threads);
    if (!cost.empty()) recorder.notice(cost);
    // The alignment goes first among the jobs, so its trees come early.
    if (alignmentToDo) todo.insert(todo.begin(), alignmentJob(in.alignment));
    searchHere(o, in, todo, records.resultsPath, recorder);
  } else if (exactOverPvm) {
    searchExactlyOverPvm(o, env, in, records, alignmentToDo, todo, recorder, progressBar);
  } else {
    searchOverPvm(o, env, in, todo, alignmentToDo, records.resultsPath, recorder, records.pvmStats);
  }
  bar.finish();
  return searched;
}

}  // namespace brenvik::driver::steps

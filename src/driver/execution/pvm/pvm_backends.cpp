#include "driver/execution/pvm/pvm_backends.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "config.h"
#include "driver/execution/pvm/exact_farm.h"
#include "driver/execution/pvm/farm.h"
#include "driver/execution/pvm/preconditions.h"

namespace brenvik::driver {

namespace {

// The program `name` (a worker) in the directory of the running program
// (/proc/self/exe): workers are started by the absolute path of the ones
// beside brenvik, the same path on every host.
std::string workerBesideProgram(const std::string &name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the directory of brenvik: " + ec.message());
  return (self.parent_path() / name).string();
}

// What both PVM backends share: the settings from the options, the check of
// PVM's preconditions and of the worker program, and the log's account of
// where the work went.
class OverPvm : public SearchBackend {
 public:
  OverPvm(const Options &o, const char *workerName, bool units)
      : hostfile_(o.hostfile), workerName_(workerName), units_(units) {
    settings_.workers = o.workers;
    settings_.hostfile = o.hostfile;
    settings_.batch = o.batch;
    if (o.unitTimeout > 0) settings_.unitTimeout = o.unitTimeout;
    settings_.verbose = o.verbose;
  }

  void checkReady() override {
    checkPvmPreconditions(hostfile_);
    const std::string path = workerBesideProgram(workerName_);
    if (access(path.c_str(), X_OK) != 0) {
      throw std::runtime_error("the PVM worker program " + path +
                               " is missing or cannot be run (it belongs beside brenvik)");
    }
    settings_.workerPath = path;
  }

  std::string runningText() const override {
    const PvmRunStats &s = stats_;
    std::string text = "PVM: " + std::to_string(s.hosts) + (s.hosts == 1 ? " host, " : " hosts, ") +
                       std::to_string(s.capacity) + " workers at once, " +
                       std::to_string(s.workersStarted) + " started, " +
                       std::to_string(s.workersLost) + " lost, ";
    text += units_ ? std::to_string(s.units) + " units (" + std::to_string(s.unitsResent) +
                         " sent again)"
                   : "batches of " + std::to_string(s.batch);
    // Where the work went, host by host.
    if (!s.hostShares.empty()) text += units_ ? "; units answered:" : "; replicates answered:";
    for (std::size_t k = 0; k < s.hostShares.size(); ++k) {
      const PvmRunStats::HostShare &h = s.hostShares[k];
      text += (k == 0 ? " " : ", ") + h.host + " " + std::to_string(h.answered) + " (" +
              std::to_string(h.workers) + (h.workers == 1 ? " worker)" : " workers)");
    }
    return text + (s.startedDaemon ? "; daemon started for the run" : "");
  }

  bool reportsUnits() const override { return units_; }

 protected:
  // The settings of one run, its notices going to the listener.
  PvmSettings settingsFor(SearchListener &listener) const {
    PvmSettings s = settings_;
    s.notice = [&listener](const std::string &line) { listener.notice(line); };
    return s;
  }
  PvmRunStats stats_;

 private:
  std::string hostfile_;
  const char *workerName_;
  bool units_;
  PvmSettings settings_;
};

// Every search split into units that the workers share (exact_farm.h).
class ExactOverPvm : public OverPvm {
 public:
  explicit ExactOverPvm(const Options &o) : OverPvm(o, BRENVIK_EXACT_WORKER_NAME, true) {}

  // SIGINT and SIGTERM are the session's to handle (session.h), not the
  // control's; its deadline is the farm's.
  void search(const SearchJobs &jobs, const SearchControl &control,
              SearchListener &listener) override {
    PvmSettings settings = settingsFor(listener);
    settings.deadline = control.deadline;
    settings.stop = control.stop;
    runExactOverPvm(
        jobs, settings, [&listener](ReplicateResult &&r) { listener.result(std::move(r)); },
        [&listener](const SearchProgress &p) { listener.progress(p); }, &stats_);
  }
};

// Whole searches farmed out in batches (farm.h).
class ExhaustiveOverPvm : public OverPvm {
 public:
  explicit ExhaustiveOverPvm(const Options &o) : OverPvm(o, BRENVIK_WORKER_NAME, false) {}

  void search(const SearchJobs &jobs, const SearchControl &, SearchListener &listener) override {
    runOverPvm(
        jobs.searches, jobs.nrows, jobs.ncols, settingsFor(listener),
        [&listener](ReplicateResult &&r) { listener.result(std::move(r)); }, &stats_);
  }
};

}  // namespace

std::unique_ptr<SearchBackend> makeBackend(const Options &o) {
  if (!o.pvm) return makeInProcessBackend(o);
  if (o.search == SearchEngine::Exhaustive) return std::make_unique<ExhaustiveOverPvm>(o);
  return std::make_unique<ExactOverPvm>(o);
}

}  // namespace brenvik::driver

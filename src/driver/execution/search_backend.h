// How the searches of a run are done, whatever the engine and wherever it
// runs. A run hands a backend its jobs (the alignment first, unless an
// earlier run searched it, then the replicates left to do) and gets each
// search's result back as it finishes, with progress now and then and
// notices for standard error and the log.
//
// There is one implementation per engine and per place: the exact and the
// exhaustive searches in this process (in_process_backends.cpp) and over
// PVM (pvm/pvm_backends.cpp). What a search mode adds to every backend (a
// deadline, a proven lower bound, best-so-far results) is added here once.
#ifndef BRENVIK_DRIVER_EXECUTION_SEARCH_BACKEND_H
#define BRENVIK_DRIVER_EXECUTION_SEARCH_BACKEND_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/cli/options.h"
#include "driver/replicate.h"
#include "engines/exact/exact.h"

namespace brenvik::driver {

// The searches of a run.
struct SearchJobs {
  int nrows = 0;
  int ncols = 0;
  // In order: the alignment (index kAlignmentIndex) first when no earlier
  // run searched it, then the replicates left to do.
  std::vector<Replicate> searches;
  // The alignment's trees within keepWithin of the best are kept as near
  // trees.
  int keepWithin = 0;
  // The trees kept of each list of each search at most (0: no cap); the
  // others are counted.
  long long maxTrees = 0;
  // When the alignment is not among the searches: its first best tree, found
  // by an earlier run.
  const TreeArrays *reference = nullptr;
  // When the alignment is among them: the checkpoint of an earlier run's
  // search of it, for the exact search to take up (null: none). A backend
  // that cannot take it up searches the alignment from the start.
  const ExactCheckpoint *checkpoint = nullptr;

  bool alignmentFirst() const {
    return !searches.empty() && searches.front().index == kAlignmentIndex;
  }
  // The replicates among the searches.
  std::span<const Replicate> replicates() const {
    return std::span<const Replicate>(searches).subspan(alignmentFirst() ? 1 : 0);
  }
};

// What may end the searches early.
struct SearchControl {
  // Set (by SIGINT or SIGTERM) to stop soon: the alignment's search under
  // way gives its best so far, unproven, the replicates under way are
  // dropped, and no more start.
  const std::atomic<bool> *stop = nullptr;
  // The run's time limit: searches under way then give their best so far,
  // unproven (replicates share the time the alignment leaves; see each
  // backend). max(): none.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// The run's deadline: `timeLimit` seconds (0: none) after `started`.
inline std::chrono::steady_clock::time_point runDeadline(
    std::chrono::steady_clock::time_point started, long long timeLimit) {
  if (timeLimit <= 0) return std::chrono::steady_clock::time_point::max();
  return started + std::chrono::seconds(timeLimit);
}

// How far the searches have got, for the progress line.
struct SearchProgress {
  enum class Kind {
    Alignment,  // the alignment's search in this process: explored, best
    Units,      // searches split into units over PVM: every field
  };
  Kind kind = Kind::Alignment;
  long long explored = 0;    // partial histories explored by the alignment's search
  int best = -1;             // the alignment's lowest score found so far (-1: none)
  int lowerBound = -1;       // the alignment's proven lower bound (-1: none known)
  std::size_t answered = 0;  // units answered
  std::size_t units = 0;     // units of every search handed out so far
  int bound = -1;            // the lowest score known of the search now handed out (-1: none)
  int searchesDone = 0;      // replicates finished
};

// Where a backend reports. Calls never overlap; they may come from any
// thread.
class SearchListener {
 public:
  // A finished search, in whatever order searches finish (the alignment's
  // first). Recorded on disk before anything else is done with it.
  virtual void result(ReplicateResult &&found) = 0;
  virtual void progress(const SearchProgress &progress) = 0;
  // The state of the alignment's exact search, to take it up again: kept
  // until the search ends (a finished result of the alignment drops it).
  virtual void checkpoint(const ExactCheckpoint &state) = 0;
  // One line for standard error and the run log, without "brenvik: ".
  virtual void notice(const std::string &line) = 0;

 protected:
  ~SearchListener() = default;
};

class SearchBackend {
 public:
  virtual ~SearchBackend() = default;

  // Checks what the backend needs before anything is written (its worker
  // program, PVM's preconditions); throws std::runtime_error naming what is
  // missing.
  virtual void checkReady() {}

  // Searches the jobs, handing each result to the listener as it finishes
  // (searches cut short by the deadline among them, unproven). Throws
  // SearchStopped (saying which search was left unfinished, when it matters)
  // once control.stop is set, after handing on the alignment's best so far
  // when it was under way, std::runtime_error when the searches cannot go
  // on, std::invalid_argument for rows it cannot search; every result handed
  // on before stays handed on.
  virtual void search(const SearchJobs &jobs, const SearchControl &control,
                      SearchListener &listener) = 0;

  // Where the searches ran, for the run log, the report and summary.json:
  // "2 threads in this process", or the PVM hosts, workers and the work
  // each did (after search).
  virtual std::string runningText() const = 0;

  // True when its progress comes as units (SearchProgress::Kind::Units)
  // rather than as replicates done.
  virtual bool reportsUnits() const { return false; }
};

// The backend of the options' engine in this process. --pvm is refused: this
// function cannot make PVM backends (the driver's core does not link PVM).
std::unique_ptr<SearchBackend> makeInProcessBackend(const Options &options);

// Makes the backend of a run from its validated options.
using BackendMaker = std::unique_ptr<SearchBackend> (*)(const Options &options);

}  // namespace brenvik::driver

#endif

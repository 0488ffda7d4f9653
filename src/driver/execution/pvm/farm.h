// Farming replicates out to brenvik_slave workers over a PVM virtual machine.
//
// Every PVM call of the driver is in this folder (the farm, its session,
// the messages, the daemon's socket file); only it links the PVM library. The
// work ledger (work_ledger.h) keeps the books without PVM. A worker gets one dataset
// message in its life (a batch of replicates) and answers each replicate with
// one result message, in order; the farm matches the answers of a worker to
// its batch by that order. A worker that has answered its whole batch ends;
// the next batch goes to a new worker.
//
// A worker that ends, is killed or disappears with its host before answering
// its whole batch (PVM notifies every end) loses nothing: its unanswered
// replicates go back to the front of the queue and to another worker, so the
// results are those of a run without losses. The run gives up
// (std::runtime_error) when one replicate has been lost with kMaxLosses
// workers, or when no worker can be started at all.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_FARM_H
#define BRENVIK_DRIVER_EXECUTION_PVM_FARM_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "driver/replicate.h"

namespace brenvik::driver {

// The default of PvmSettings::unitTimeout: five minutes, far beyond the
// seconds a unit of a search that fits the machine takes (a search is split
// into a dozen units per worker), and about what PVM itself takes to notice a
// lost host; a unit slower than that is searched twice, never lost.
inline constexpr int kDefaultUnitTimeout = 300;

struct PvmSettings {
  // Workers running at once. 0: one per core of the virtual machine, summed
  // over its hosts: this host's online cores, and for another host its
  // hostfile speed (sp=) divided by 1000, at least 1 (sp=4000: 4 cores).
  int workers = 0;
  // Hosts to add to the virtual machine, one per line as in a pvmd hostfile
  // (a name, then options such as ep= or sp=); '#' starts a comment. A host
  // that cannot be added is reported and the run goes on without it.
  std::string hostfile;
  // Path of the worker program (brenvik_slave, or brenvik_exact_worker for
  // the exact farm), made absolute; the same path must hold the program on
  // every host.
  std::string workerPath;
  // Replicates per dataset message. 0: the replicates per worker divided by
  // 4, rounded up, between 1 and 4 (a lost worker costs little).
  int batch = 0;
  // Pass the workers' progress lines through to standard output, each line
  // led by the worker's task id; otherwise they are dropped. At the end, one
  // line per host says where the work went:
  //   host h1: 3 workers, 4 replicates answered
  bool verbose = false;
  // The exact farm (exact_farm.h): seconds a worker may hold a unit before
  // the unit is handed also to another worker (the first answer wins). PVM
  // notices a host that crashes or is cut off only after minutes; this
  // bounds the wait for such a host's units.
  int unitTimeout = kDefaultUnitTimeout;
  // The exact farm: the run's time limit (max(): none). Reached, every
  // search not done gives its best trees so far, unproven (exact_farm.h).
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // The exact farm: set by SIGINT or SIGTERM caught before the session
  // holds the signals, while the alignment's heuristic start runs here
  // (exact_farm.h). Null: none.
  const std::atomic<bool> *stop = nullptr;
  // Notices of the run (hosts that could not be added, workers lost and
  // replicates sent again), one line each without a line end. Null: written
  // to standard error, led by "brenvik: ".
  std::function<void(const std::string &)> notice;
};

// What happened during a run.
struct PvmRunStats {
  bool startedDaemon = false;  // no daemon was running: one was started and halted
  int hosts = 0;               // hosts of the virtual machine
  int capacity = 0;            // workers running at once
  int batch = 0;               // replicates per dataset message
  int workersStarted = 0;
  int workersLost = 0;       // workers that ended before answering their batch
  int replicatesResent = 0;  // replicates sent again after a loss
  int units = 0;             // the exact farm: units of all its searches
  int unitsResent = 0;       // units sent again after a loss or past their deadline
  // Where the work went: per host of the virtual machine that started a
  // worker, in the order of the first start there, the workers started and
  // the replicates (the exact farm: units) they answered, each counted once,
  // on the host whose answer was kept.
  struct HostShare {
    std::string host;
    int workers = 0;
    int answered = 0;
  };
  std::vector<HostShare> hostShares;
};

inline constexpr int kMaxLosses = 3;

// Searches every replicate of `todo` (nrows rows of ncols characters from
// A C G T -) on brenvik_slave workers and calls onResult once per replicate,
// in the calling thread, in any order, with the replicate's index, lowest
// score and best trees in best-tree list order.
//
// If no PVM daemon is running, one is started for the run (PVM_ROOT is set to
// /usr/lib/pvm3 when unset) and halted at the end; a running daemon is left
// as it was (hosts added from the hostfile are deleted again). This process
// enrols at the start and leaves the virtual machine at the end; one run at a
// time per process. Meanwhile the workers' standard output comes to this
// process, SIGPIPE is ignored (a lost daemon is an error, not a signal),
// SIGTERM and SIGINT stop the run as a failure instead of ending the process
// (a daemon that is halted sends SIGTERM to every task of its host), and
// while a daemon started here is halted, SIGTERM is ignored.
//
// Throws std::invalid_argument for replicates of the wrong shape and
// std::runtime_error when the run cannot be done; every worker still
// running is then killed. An exception from onResult ends the run the same
// way and is passed on.
void runOverPvm(const std::vector<Replicate> &todo, int nrows, int ncols,
                const PvmSettings &settings,
                const std::function<void(ReplicateResult &&)> &onResult,
                PvmRunStats *stats = nullptr);

}  // namespace brenvik::driver

#endif

// The workers of a run on the PVM virtual machine, whatever they are given
// to do: the checks made before the machine is touched, the hosts of the
// hostfile, the places per host, starting workers, noticing their ends (PVM
// notifies every end, and every host deleted), their output lines, and where
// the work went. Shared by the replicate farm (farm.h) and the exact farm
// (exact_farm.h), which say what each worker does.
//
// A worker is active from its start until the farm retires it (its work is
// done) or gives it up; an active worker occupies a place on its host. An
// active worker that ends, disappears or is lost with its host is reported
// to the farm (onLoss), which gives its work to others.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_WORKER_POOL_H
#define BRENVIK_DRIVER_EXECUTION_PVM_WORKER_POOL_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/execution/pvm/farm.h"
#include "driver/execution/pvm/session.h"

namespace brenvik::driver {

// What a run needs before it enrols: the worker program (absolute and
// runnable) and the hostfile's hosts. Refuses root without PVM_ALLOW_ROOT
// (the library would end the process), and removes the socket file of a
// daemon that no longer runs (with a notice). `program` names the worker in
// messages ("brenvik_slave").
struct PoolPlan {
  std::string workerPath;
  std::vector<std::string> hosts;
};
PoolPlan planPool(const PvmSettings &settings, const std::string &program);

class WorkerPool {
 public:
  // Enrols (starting a daemon when none runs), adds the hosts and plans the
  // places: settings.workers in all, placed by PVM, or one per core of each
  // host. std::runtime_error when the machine cannot be used.
  WorkerPool(const PvmSettings &settings, PoolPlan plan, PvmRunStats &stats);

  // Called for an active worker that ended, disappeared or was lost with
  // its host: `how` says which ("ended", "disappeared", "was lost with its
  // host"). The farm then retires or gives up the worker.
  std::function<void(int tid, const std::string &how)> onLoss;

  // A new worker on the host with the most free places: its task id, or 0
  // when no host has a free place or the start failed (a host where three
  // starts in a row fail is given up, with a notice).
  int start();
  bool hasRoom() const;
  std::size_t active() const;
  const std::string &lastStartError() const { return lastStartError_; }
  bool isActive(int tid) const;

  // A message for the farm (the pool handles the ends, host deletions and
  // output lines itself).
  struct Message {
    int buf = 0;
    int bytes = 0;
    int tag = 0;
    int src = 0;
  };
  // Waits up to `millis` for the next message: true with a message for the
  // farm in `m`; false when the message was the pool's own (handled) or none
  // came (then, with no message for a while, the active workers are looked
  // for). std::runtime_error when the daemon is
  // lost or a stop signal came.
  bool receive(Message &m, int millis);

  // The worker's work is done: it frees its place, and is forgotten once
  // it has ended.
  void retire(int tid);
  // Retires the worker and kills it if it still runs: its end is not
  // awaited.
  void giveUp(int tid);

  // The share of the host that task `tid` runs on.
  PvmRunStats::HostShare &shareOf(int tid);
  // A notice of the run (settings.notice, or standard error).
  void notice(const std::string &text);
  // Waits a little for the ends of the retired workers, so that their last
  // output lines are passed on and nothing is left behind; then, with
  // settings.verbose, prints one line per host:
  //   host h1: 3 workers, 4 replicates answered    (`what`: "replicates")
  void finish(const std::string &what);

 private:
  struct Host {
    std::string where;  // host name; empty: PVM chooses
    int flag = 0;
    int dtid = 0;  // the host's daemon, 0 when PVM chooses
    int capacity = 0;
    int running = 0;
    int failures = 0;  // starts failed in a row
    bool usable = true;
  };
  struct Worker {
    std::size_t host = 0;  // in hosts_
    bool active = true;
    bool exited = false;  // the daemon reported its end
    bool outputClosed = false;
    int missingChecks = 0;  // liveness checks that did not find it
    std::string partial;    // an unfinished output line (verbose)
  };

  void addHosts(const std::vector<std::string> &hosts);
  void planPlaces();
  void handle(int bytes, int tag);
  void onHostDelete(int dtid);
  void onExit(int tid, const std::string &how);
  void onOutput(int bytes);
  void forgetIfDone(int tid);
  void flushPartial(int tid, Worker &w);
  void checkAlive();

  const PvmSettings &settings_;
  PvmRunStats &stats_;
  Session session_;
  std::string workerPath_;
  std::vector<Host> hosts_;
  std::map<int, Worker> workers_;
  std::map<int, std::string> hostNames_;  // by daemon task id
  std::string lastStartError_ = "no host has room";
  std::chrono::steady_clock::time_point lastMessage_ = std::chrono::steady_clock::now();
};

}  // namespace brenvik::driver

#endif

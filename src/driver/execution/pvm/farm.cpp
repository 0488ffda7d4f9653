#include "driver/execution/pvm/farm.h"

#include <pvm3.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <utility>

#include "config.h"
#include "driver/execution/pvm/daemon_socket.h"
#include "driver/execution/pvm/hostfile.h"
#include "driver/execution/pvm/messages.h"
#include "driver/execution/pvm/preconditions.h"
#include "driver/execution/pvm/pvm_errors.h"
#include "driver/execution/pvm/session.h"
#include "driver/execution/pvm/work_ledger.h"
#include "search/limits.h"
#include "tree.h"

namespace brenvik::driver {

namespace {

// Tags of the messages the daemon sends this process.
constexpr int kTagTaskExit = 0x62760001;
constexpr int kTagHostDelete = 0x62760002;

// The worker capacity of one host, or of the whole machine when PVM places
// the workers.
struct HostCapacity {
  std::string where;  // host name; empty: PVM chooses
  int flag = PvmTaskDefault;
  int dtid = 0;  // the host's daemon, 0 when PVM chooses
  int capacity = 0;
  int running = 0;
  int failures = 0;  // spawns failed in a row
  bool usable = true;
};

struct Worker {
  std::size_t hostIndex = 0;  // its host in capacities_
  bool holding = true;        // its batch is not all answered
  bool exited = false;        // the daemon reported its end
  bool outputClosed = false;
  int missingChecks = 0;  // liveness checks that did not find it
  std::string partial;    // an unfinished output line (verbose)
};

int localCores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void checkReplicates(const std::vector<Replicate> &todo, int nrows, int ncols) {
  if (!searchServesRows(nrows)) throw std::invalid_argument(rowLimitMessage(nrows));
  if (ncols < 1) throw std::invalid_argument("replicates without columns");
  for (const Replicate &rep : todo) {
    if (static_cast<int>(rep.rows.size()) != nrows) {
      throw std::invalid_argument(replicateLabel(rep.index) + " has " +
                                  std::to_string(rep.rows.size()) + " rows, not " +
                                  std::to_string(nrows));
    }
    for (const std::string &row : rep.rows) {
      if (static_cast<int>(row.size()) != ncols) {
        throw std::invalid_argument(replicateLabel(rep.index) + " has a row of " +
                                    std::to_string(row.size()) + " columns, not " +
                                    std::to_string(ncols));
      }
      for (char c : row) {
        if (!isScoredCharacter(c)) {
          throw std::invalid_argument(replicateLabel(rep.index) +
                                      " holds a character other than A C G T -");
        }
      }
    }
  }
}

class Farm {
 public:
  Farm(const std::vector<Replicate> &todo, int nrows, int ncols, const PvmSettings &settings,
       std::string workerPath, std::vector<std::string> hosts,
       const std::function<void(ReplicateResult &&)> &onResult, PvmRunStats &stats)
      : todo_(todo),
        nrows_(nrows),
        ncols_(ncols),
        settings_(settings),
        onResult_(onResult),
        stats_(stats),
        ledger_(todo.size()),
        session_(),
        workerPath_(std::move(workerPath)),
        hosts_(std::move(hosts)) {
    stats_.startedDaemon = session_.startedDaemon();
  }

  void run() {
    addHosts(hosts_);
    planCapacity();
    batch_ = chooseBatch(todo_.size(), stats_.capacity, settings_.batch);
    stats_.batch = batch_;

    while (!ledger_.done()) {
      if (stopSignal() != 0) throw std::runtime_error(stopText(stopSignal()));
      fill();
      if (holding() == 0 && ledger_.hasWaiting()) {
        throw std::runtime_error("no brenvik_slave worker could be started (" + lastSpawnError_ +
                                 ")");
      }
      timeval wait{2, 0};
      const int buf = pvm_trecv(-1, -1, &wait);
      if (buf < 0) {
        session_.lost();
        if (stopSignal() != 0) throw std::runtime_error(stopText(stopSignal()));
        throw std::runtime_error("lost contact with the PVM daemon (" + pvmError(buf) + ")");
      }
      if (buf == 0) {
        checkAlive();
        continue;
      }
      handle(buf);
    }
    drain();
    if (settings_.verbose) {
      for (const PvmRunStats::HostShare &h : stats_.hostShares) {
        std::printf("host %s: %d workers, %d replicates answered\n", h.host.c_str(), h.workers,
                    h.answered);
      }
      std::fflush(stdout);
    }
  }

 private:
  void notice(const std::string &text) {
    if (settings_.notice) {
      settings_.notice(text);
    } else {
      std::fflush(stdout);
      std::fprintf(stderr, "brenvik: %s\n", text.c_str());
    }
  }

  void addHosts(const std::vector<std::string> &hosts) {
    if (hosts.empty()) return;
    std::vector<std::vector<char>> names;
    std::vector<char *> argv;
    for (const auto &h : hosts) {
      names.emplace_back(h.begin(), h.end());
      names.back().push_back('\0');
    }
    for (auto &n : names) argv.push_back(n.data());
    std::vector<int> infos(hosts.size(), 0);
    const int rc = pvm_addhosts(argv.data(), static_cast<int>(argv.size()), infos.data());
    if (rc < 0 && rc != PvmDupHost) {
      bool any = false;
      for (int info : infos) any = any || info != 0;
      if (!any) {
        notice("could not add the hosts of " + settings_.hostfile + " (" + pvmError(rc) + ")");
        return;
      }
    }
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      if (infos[i] > 0) session_.addedHost(hosts[i]);
      if (infos[i] < 0 && infos[i] != PvmDupHost) {
        notice("could not add host " + hosts[i] + " (" + pvmError(infos[i]) +
               "); the run goes on without it");
      }
    }
  }

  void planCapacity() {
    int nhost = 0, narch = 0;
    pvmhostinfo *hosts = nullptr;
    const int rc = pvm_config(&nhost, &narch, &hosts);
    if (rc < 0 || nhost < 1)
      throw std::runtime_error("cannot read the virtual machine's hosts (" + pvmError(rc) + ")");
    stats_.hosts = nhost;
    const int here = pvm_tidtohost(session_.tid());
    std::vector<int> dtids;
    if (settings_.workers > 0) {
      HostCapacity s;
      s.capacity = settings_.workers;
      capacities_.push_back(s);
    }
    for (int h = 0; h < nhost; ++h) {
      dtids.push_back(hosts[h].hi_tid);
      if (settings_.workers > 0) continue;
      HostCapacity s;
      s.where = hosts[h].hi_name != nullptr ? hosts[h].hi_name : "";
      s.flag = PvmTaskHost;
      s.dtid = hosts[h].hi_tid;
      s.capacity = hosts[h].hi_tid == here ? localCores() : std::max(1, hosts[h].hi_speed / 1000);
      capacities_.push_back(s);
    }
    for (int h = 0; h < nhost; ++h) {
      hostNames_[hosts[h].hi_tid] =
          hosts[h].hi_name != nullptr ? hosts[h].hi_name : taskName(hosts[h].hi_tid);
    }
    for (const HostCapacity &s : capacities_) stats_.capacity += s.capacity;
    pvm_notify(PvmHostDelete, kTagHostDelete, static_cast<int>(dtids.size()), dtids.data());
  }

  std::size_t holding() const {
    std::size_t n = 0;
    for (const auto &[tid, w] : workers_) n += w.holding ? 1 : 0;
    return n;
  }

  // Starts workers while replicates wait and a host has room.
  void fill() {
    while (ledger_.hasWaiting()) {
      HostCapacity *host = nullptr;
      for (HostCapacity &s : capacities_) {
        if (s.usable && s.running < s.capacity &&
            (host == nullptr || s.capacity - s.running > host->capacity - host->running)) {
          host = &s;
        }
      }
      if (host == nullptr) return;
      spawn(*host);
    }
  }

  void spawn(HostCapacity &host) {
    std::vector<char> path(workerPath_.begin(), workerPath_.end());
    path.push_back('\0');
    std::vector<char> where(host.where.begin(), host.where.end());
    where.push_back('\0');
    int tid = 0;
    const int n = pvm_spawn(path.data(), nullptr, host.flag, where.data(), 1, &tid);
    if (n < 1) {
      lastSpawnError_ = pvmError(n < 0 ? n : tid);
      if (++host.failures >= 3) {
        host.usable = false;
        notice("cannot start " + workerPath_ +
               (host.where.empty() ? "" : " on host " + host.where) + " (" + lastSpawnError_ + ")");
      }
      return;
    }
    host.failures = 0;
    ++host.running;
    ++stats_.workersStarted;
    ++shareOf(tid).workers;
    session_.started(tid);
    Worker w;
    w.hostIndex = static_cast<std::size_t>(&host - capacities_.data());
    workers_[tid] = w;
    pvm_notify(PvmTaskExit, kTagTaskExit, 1, &tid);

    const std::vector<std::size_t> &batch = ledger_.assign(tid, static_cast<std::size_t>(batch_));
    const int rc = sendDatasetMessage(tid, nrows_, ncols_, todo_, batch);
    if (rc < 0) {
      pvm_kill(tid);
      lose(tid, "could not be sent its replicates (" + pvmError(rc) + ")");
    }
  }

  void handle(int buf) {
    int bytes = 0, tag = 0, src = 0;
    if (pvm_bufinfo(buf, &bytes, &tag, &src) < 0) return;
    if (tag == BRENVIK_TAG_RESULT) {
      onResultMessage(src, bytes);
    } else if (tag == kTagTaskExit) {
      int tid = 0;
      if (pvm_upkint(&tid, 1, 1) < 0) return;
      onExit(tid, "ended");
    } else if (tag == kTagHostDelete) {
      int dtid = 0;
      if (pvm_upkint(&dtid, 1, 1) < 0) return;
      for (HostCapacity &s : capacities_) {
        if (s.dtid == dtid) s.usable = false;
      }
      std::vector<int> gone;
      for (const auto &[tid, w] : workers_) {
        if (pvm_tidtohost(tid) == dtid ||
            (w.hostIndex < capacities_.size() && capacities_[w.hostIndex].dtid == dtid))
          gone.push_back(tid);
      }
      for (int tid : gone) onExit(tid, "was lost with its host");
    } else if (tag == kTagOutput) {
      onOutput(bytes);
    }
  }

  void onResultMessage(int src, int bytes) {
    auto it = workers_.find(src);
    if (it == workers_.end() || !it->second.holding) return;  // from a worker already given up
    ReplicateResult result;
    std::string why;
    if (!unpackResultMessage(bytes, nrows_, ncols_, result, why)) {
      pvm_kill(src);
      lose(src, "sent a malformed result message (" + why + ")");
      return;
    }
    std::size_t pos = 0;
    if (!ledger_.answer(src, pos)) return;
    ++shareOf(src).answered;
    result.index = todo_[pos].index;
    if (!ledger_.holds(src)) {
      ledger_.release(src);
      finish(src);
    }
    onResult_(std::move(result));
  }

  // The share of the host that task `tid` runs on.
  PvmRunStats::HostShare &shareOf(int tid) {
    const int dtid = pvm_tidtohost(tid);
    auto name = hostNames_.find(dtid);
    const std::string host = name != hostNames_.end() ? name->second : taskName(dtid);
    for (PvmRunStats::HostShare &h : stats_.hostShares) {
      if (h.host == host) return h;
    }
    stats_.hostShares.push_back({host, 0, 0});
    return stats_.hostShares.back();
  }

  // A worker no longer holds replicates: it frees its place.
  void finish(int tid) {
    Worker &w = workers_.at(tid);
    if (w.holding) {
      w.holding = false;
      --capacities_[w.hostIndex].running;
    }
    if (w.exited && w.outputClosed) {
      flushPartial(tid, w);
      workers_.erase(tid);
    }
  }

  void onExit(int tid, const std::string &how) {
    auto it = workers_.find(tid);
    if (it == workers_.end()) return;
    it->second.exited = true;
    session_.ended(tid);
    if (it->second.holding) {
      lose(tid, how + " before answering its whole batch");
    } else {
      finish(tid);
    }
  }

  void lose(int tid, const std::string &why) {
    const FarmLedger::Loss loss = ledger_.lose(tid);
    ++stats_.workersLost;
    stats_.replicatesResent += static_cast<int>(loss.requeued);
    finish(tid);
    auto it = workers_.find(tid);
    if (it != workers_.end() && !it->second.exited) {
      // Killed or given up: its end will not be awaited.
      pvm_kill(tid);
      session_.ended(tid);
      workers_.erase(it);
    }
    if (loss.requeued == 0) return;
    const std::string rep = replicateLabel(todo_[loss.first].index);
    if (loss.losses >= kMaxLosses) {
      throw std::runtime_error(rep + " was lost with " + std::to_string(loss.losses) +
                               " workers in turn (the last, " + taskName(tid) + ", " + why +
                               "); giving up");
    }
    notice("worker " + taskName(tid) + " " + why + "; its " + std::to_string(loss.requeued) +
           " unanswered " + (loss.requeued == 1 ? "replicate goes" : "replicates go") +
           " to another worker");
  }

  void onOutput(int bytes) {
    int tid = 0, count = 0;
    if (pvm_upkint(&tid, 1, 1) < 0 || pvm_upkint(&count, 1, 1) < 0) return;
    auto it = workers_.find(tid);
    if (count > 0 && count <= bytes) {
      std::vector<char> chunk(static_cast<std::size_t>(count));
      if (pvm_upkbyte(chunk.data(), count, 1) < 0) return;
      if (settings_.verbose && it != workers_.end()) {
        std::string &partial = it->second.partial;
        partial.append(chunk.data(), chunk.size());
        std::size_t start = 0, nl = 0;
        while ((nl = partial.find('\n', start)) != std::string::npos) {
          std::printf("%s: %.*s\n", taskName(tid).c_str(), static_cast<int>(nl - start),
                      partial.data() + start);
          start = nl + 1;
        }
        partial.erase(0, start);
        std::fflush(stdout);
      }
    } else if (count == 0 && it != workers_.end()) {
      it->second.outputClosed = true;
      if (it->second.exited && !it->second.holding) finish(tid);
    }
  }

  void flushPartial(int tid, Worker &w) {
    if (settings_.verbose && !w.partial.empty()) {
      std::printf("%s: %s\n", taskName(tid).c_str(), w.partial.c_str());
      std::fflush(stdout);
    }
    w.partial.clear();
  }

  // With no message for a while, asks the daemon about every worker that
  // holds replicates; one missing at two checks in a row is lost (the wait
  // lets an answer already on its way arrive first).
  void checkAlive() {
    std::vector<int> gone;
    for (auto &[tid, w] : workers_) {
      if (!w.holding) continue;
      if (pvm_pstat(tid) == PvmNoTask) {
        if (++w.missingChecks >= 2) gone.push_back(tid);
      } else {
        w.missingChecks = 0;
      }
    }
    for (int tid : gone) {
      workers_.at(tid).exited = true;
      session_.ended(tid);
      lose(tid, "disappeared");
    }
  }

  // Waits a little for the ends of the workers that answered everything, so
  // that their last output lines are passed on and nothing is left behind.
  void drain() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!workers_.empty() && std::chrono::steady_clock::now() < deadline) {
      timeval wait{0, 200000};
      const int buf = pvm_trecv(-1, -1, &wait);
      if (buf < 0) break;
      if (buf > 0) handle(buf);
    }
    for (auto &[tid, w] : workers_) flushPartial(tid, w);
  }

  const std::vector<Replicate> &todo_;
  int nrows_;
  int ncols_;
  const PvmSettings &settings_;
  const std::function<void(ReplicateResult &&)> &onResult_;
  PvmRunStats &stats_;
  FarmLedger ledger_;
  Session session_;
  std::string workerPath_;
  std::vector<std::string> hosts_;
  std::vector<HostCapacity> capacities_;
  std::map<int, Worker> workers_;
  std::map<int, std::string> hostNames_;  // by daemon task id
  int batch_ = 1;
  std::string lastSpawnError_ = "no host has room";
};

}  // namespace

void runOverPvm(const std::vector<Replicate> &todo, int nrows, int ncols,
                const PvmSettings &settings,
                const std::function<void(ReplicateResult &&)> &onResult, PvmRunStats *stats) {
  PvmRunStats local;
  PvmRunStats &s = stats != nullptr ? *stats : local;
  s = PvmRunStats{};
  checkReplicates(todo, nrows, ncols);
  if (todo.empty()) return;
  if (settings.workerPath.empty())
    throw std::invalid_argument("no path of the worker program brenvik_slave");
  if (settings.workers < 0 || settings.batch < 0)
    throw std::invalid_argument("negative worker or batch count");
  // What can be checked without the virtual machine is checked first.
  std::string workerPath = std::filesystem::absolute(settings.workerPath).string();
  if (access(workerPath.c_str(), X_OK) != 0) {
    throw std::runtime_error("cannot run the worker program " + workerPath + ": " +
                             std::strerror(errno));
  }
  std::vector<std::string> hosts;
  if (!settings.hostfile.empty()) hosts = readHostfile(settings.hostfile);
  checkRootMayUsePvm();
  // A daemon that was killed leaves its socket file, and no new daemon
  // starts while it stands: it goes when nothing listens at its address.
  const std::string daemonFile = daemonSocketPath();
  if (daemonFileIsStale(daemonFile) && std::remove(daemonFile.c_str()) == 0) {
    const std::string text = "removed " + daemonFile + ", left by a PVM daemon that no longer runs";
    if (settings.notice) {
      settings.notice(text);
    } else {
      std::fprintf(stderr, "brenvik: %s\n", text.c_str());
    }
  }
  Farm farm(todo, nrows, ncols, settings, std::move(workerPath), std::move(hosts), onResult, s);
  farm.run();
}

}  // namespace brenvik::driver

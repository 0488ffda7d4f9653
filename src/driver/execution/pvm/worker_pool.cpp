/*
 * Spawns PVM tasks where places are free and turns the daemon's messages into changes of shared
 * state. planPool comes first; its plan feeds the constructor, which enrols, adds hosts and then
 * counts places. From then on receive takes in exits, host deletions and output by itself and
 * hands other messages to the caller. The entry in workers_ ties these together: retire frees the
 * place at once, but the entry stays until both the exit and the end of output have come, unless
 * giveUp drops it. finish is the closing call, draining what is still on its way.
 */
#include "driver/execution/pvm/worker_pool.h"

#include <pvm3.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "driver/execution/job_threads.h"
#include "driver/execution/pvm/daemon_socket.h"
#include "driver/execution/pvm/hostfile.h"
#include "driver/execution/pvm/preconditions.h"
#include "driver/execution/pvm/pvm_errors.h"

namespace brenvik::driver {

namespace {

// Tags of the messages the daemon sends this process.
constexpr int kTagTaskExit = 0x62760001;
constexpr int kTagHostDelete = 0x62760002;

// With no message for this long, the active workers are looked for.
constexpr auto kQuietCheck = std::chrono::seconds(2);

void sayNotice(const PvmSettings &settings, const std::string &text) {
  if (settings.notice) {
    settings.notice(text);
  } else {
    // Flushed first so that earlier standard output appears before the notice when both streams go
    // to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "brenvik: %s\n", text.c_str());
  }
}

}  // namespace

PoolPlan planPool(const PvmSettings &settings, const std::string &program) {
  if (settings.workerPath.empty())
    throw std::invalid_argument("no path of the worker program " + program);
  if (settings.workers < 0 || settings.batch < 0)
    throw std::invalid_argument("negative worker or batch count");
  PoolPlan plan;
  // Made absolute because the program is started by PVM, not from this process's current
  // directory.
  plan.workerPath = std::filesystem::absolute(settings.workerPath).string();
  if (access(plan.workerPath.c_str(), X_OK) != 0) {
    throw std::runtime_error("cannot run the worker program " + plan.workerPath + ": " +
                             std::strerror(errno));
  }
  if (!settings.hostfile.empty()) plan.hosts = readHostfile(settings.hostfile);
  checkRootMayUsePvm();
  // A daemon that was killed leaves its socket file, and no new daemon
  // starts while it stands: it goes when nothing listens at its address.
  const std::string daemonFile = daemonSocketPath();
  // The order of the tests matters: the file is removed only when stale, and the notice appears
  // only when the removal succeeded.
  if (daemonFileIsStale(daemonFile) && std::remove(daemonFile.c_str()) == 0) {
    sayNotice(settings, "removed " + daemonFile + ", left by a PVM daemon that no longer runs");
  }
  return plan;
}

// The session enrols before the body runs, and hosts are added before the places are planned, so
// that pvm_config already counts them. settings and stats are kept by reference and must outlive
// the pool.
WorkerPool::WorkerPool(const PvmSettings &settings, PoolPlan plan, PvmRunStats &stats)
    : settings_(settings), stats_(stats), session_(), workerPath_(std::move(plan.workerPath)) {
  stats_.startedDaemon = session_.startedDaemon();
  addHosts(plan.hosts);
  planPlaces();
}

void WorkerPool::notice(const std::string &text) { sayNotice(settings_, text); }

void WorkerPool::addHosts(const std::vector<std::string> &hosts) {
  if (hosts.empty()) return;
  // pvm_addhosts takes writable C strings, so each name is copied into its own NUL-ended buffer;
  // names owns them until the call returns.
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
    // An error code with every entry of infos still 0 means the call failed as a whole: one notice
    // covers it. With any entry set, the loop below reports host by host.
    bool any = false;
    for (int info : infos) any = any || info != 0;
    if (!any) {
      notice("could not add the hosts of " + settings_.hostfile + " (" + pvmError(rc) + ")");
      return;
    }
  }
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    // A positive entry is a host newly added, which the session is told of. A host already in the
    // machine gives PvmDupHost and is neither recorded nor reported.
    if (infos[i] > 0) session_.addedHost(hosts[i]);
    if (infos[i] < 0 && infos[i] != PvmDupHost) {
      notice("could not add host " + hosts[i] + " (" + pvmError(infos[i]) +
             "); the run goes on without it");
    }
  }
}

void WorkerPool::planPlaces() {
  int nhost = 0, narch = 0;
  pvmhostinfo *hosts = nullptr;
  const int rc = pvm_config(&nhost, &narch, &hosts);
  if (rc < 0 || nhost < 1)
    throw std::runtime_error("cannot read the virtual machine's hosts (" + pvmError(rc) + ")");
  stats_.hosts = nhost;
  const int here = pvm_tidtohost(session_.tid());
  std::vector<int> dtids;
  // With a fixed worker count there is one entry without a name or daemon id: 8 workers make a
  // single entry of capacity 8, and PVM picks the hosts.
  if (settings_.workers > 0) {
    Host s;
    s.flag = PvmTaskDefault;
    s.capacity = settings_.workers;
    hosts_.push_back(s);
  }
  for (int h = 0; h < nhost; ++h) {
    dtids.push_back(hosts[h].hi_tid);
    // Filled even when PVM places the workers, since shareOf looks up the name of whichever host a
    // task landed on.
    hostNames_[hosts[h].hi_tid] =
        hosts[h].hi_name != nullptr ? hosts[h].hi_name : taskName(hosts[h].hi_tid);
    if (settings_.workers > 0) continue;
    Host s;
    s.where = hosts[h].hi_name != nullptr ? hosts[h].hi_name : "";
    s.flag = PvmTaskHost;
    s.dtid = hosts[h].hi_tid;
    // Remote hosts get their places from the speed in thousands, at least one: 4000 gives 4, 500
    // gives 0 and is raised to 1.
    s.capacity =
        hosts[h].hi_tid == here ? availableProcessors() : std::max(1, hosts[h].hi_speed / 1000);
    hosts_.push_back(s);
  }
  for (const Host &s : hosts_) stats_.capacity += s.capacity;
  pvm_notify(PvmHostDelete, kTagHostDelete, static_cast<int>(dtids.size()), dtids.data());
}

bool WorkerPool::hasRoom() const {
  return std::any_of(hosts_.begin(), hosts_.end(),
                     [](const Host &s) { return s.usable && s.running < s.capacity; });
}

std::size_t WorkerPool::active() const {
  std::size_t n = 0;
  for (const auto &[tid, w] : workers_) n += w.active ? 1 : 0;
  return n;
}

bool WorkerPool::isActive(int tid) const {
  auto it = workers_.find(tid);
  return it != workers_.end() && it->second.active;
}

int WorkerPool::start() {
  Host *host = nullptr;
  for (Host &s : hosts_) {
    // Free places decide, not capacity: 4 places with 1 running (3 free) beat 8 with 6 running (2
    // free). On a tie the earlier host stays chosen.
    if (s.usable && s.running < s.capacity &&
        (host == nullptr || s.capacity - s.running > host->capacity - host->running)) {
      host = &s;
    }
  }
  if (host == nullptr) return 0;
  std::vector<char> path(workerPath_.begin(), workerPath_.end());
  path.push_back('\0');
  std::vector<char> where(host->where.begin(), host->where.end());
  where.push_back('\0');
  int tid = 0;
  const int n = pvm_spawn(path.data(), nullptr, host->flag, where.data(), 1, &tid);
  if (n < 1) {
    // A negative n is the error of the call itself; at 0 the call went through but the task did
    // not start, and its error code stands in tid.
    lastStartError_ = pvmError(n < 0 ? n : tid);
    // Any success resets the count. When PVM places the workers there is only one entry, so giving
    // it up ends all further starts.
    if (++host->failures >= 3) {
      host->usable = false;
      notice("cannot start " + workerPath_ +
             (host->where.empty() ? "" : " on host " + host->where) + " (" + lastStartError_ + ")");
    }
    return 0;
  }
  host->failures = 0;
  ++host->running;
  ++stats_.workersStarted;
  // Counted on the host where the task really runs, which may have been PVM's choice.
  ++shareOf(tid).workers;
  session_.started(tid);
  Worker w;
  // Kept as an index into hosts_, which is filled by planPlaces and not resized afterwards.
  w.host = static_cast<std::size_t>(host - hosts_.data());
  workers_[tid] = w;
  pvm_notify(PvmTaskExit, kTagTaskExit, 1, &tid);
  return tid;
}

bool WorkerPool::receive(Message &m, int millis) {
  if (stopSignal() != 0) throw std::runtime_error(stopText(stopSignal()));
  // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
  timeval wait{millis / 1000, (millis % 1000) * 1000};
  const int buf = pvm_trecv(-1, -1, &wait);
  if (buf < 0) {
    session_.lost();
    // Looked at again because the signal may have come during the wait; the run then reports the
    // stop rather than a lost daemon.
    if (stopSignal() != 0) throw std::runtime_error(stopText(stopSignal()));
    throw std::runtime_error("lost contact with the PVM daemon (" + pvmError(buf) + ")");
  }
  const auto now = std::chrono::steady_clock::now();
  if (buf == 0) {
    if (now - lastMessage_ >= kQuietCheck) {
      // Restarting the clock here keeps two checks at least kQuietCheck apart, which checkAlive
      // relies on when it counts misses in a row.
      lastMessage_ = now;
      checkAlive();
    }
    return false;
  }
  lastMessage_ = now;
  int bytes = 0, tag = 0, src = 0;
  if (pvm_bufinfo(buf, &bytes, &tag, &src) < 0) return false;
  if (tag == kTagTaskExit || tag == kTagHostDelete || tag == kTagOutput) {
    handle(bytes, tag);
    return false;
  }
  m = Message{buf, bytes, tag, src};
  return true;
}

void WorkerPool::handle(int bytes, int tag) {
  int value = 0;
  if (tag == kTagOutput) {
    onOutput(bytes);
  } else if (pvm_upkint(&value, 1, 1) >= 0) {
    if (tag == kTagTaskExit) {
      onExit(value, "ended");
    } else {
      onHostDelete(value);
    }
  }
}

void WorkerPool::onHostDelete(int dtid) {
  for (Host &s : hosts_) {
    if (s.dtid == dtid) s.usable = false;
  }
  // Collected first, because onExit can erase entries of workers_ while they are being walked.
  std::vector<int> gone;
  for (const auto &[tid, w] : workers_) {
    // Where PVM chose the host the entry's dtid is 0, so only the task id can tell where the
    // worker ran.
    if (pvm_tidtohost(tid) == dtid || (w.host < hosts_.size() && hosts_[w.host].dtid == dtid))
      gone.push_back(tid);
  }
  for (int tid : gone) onExit(tid, "was lost with its host");
}

void WorkerPool::onExit(int tid, const std::string &how) {
  auto it = workers_.find(tid);
  // An unknown id is a worker already forgotten, for instance one dropped by giveUp whose exit
  // notice arrives later.
  if (it == workers_.end()) return;
  // Set before onLoss, so that a giveUp made from there sees the worker as ended and does not kill
  // it.
  it->second.exited = true;
  session_.ended(tid);
  if (it->second.active && onLoss) {
    onLoss(tid, how);
  } else {
    retire(tid);
  }
}

void WorkerPool::retire(int tid) {
  auto it = workers_.find(tid);
  if (it == workers_.end()) return;
  Worker &w = it->second;
  // The flag makes a second call harmless: the place is given back once, however often the worker
  // is retired.
  if (w.active) {
    w.active = false;
    --hosts_[w.host].running;
  }
  forgetIfDone(tid);
}

void WorkerPool::giveUp(int tid) {
  retire(tid);
  // Looked up anew, since retire may have erased the entry.
  auto it = workers_.find(tid);
  if (it != workers_.end() && !it->second.exited) {
    // Killed or given up: its end will not be awaited.
    pvm_kill(tid);
    session_.ended(tid);
    workers_.erase(it);
  }
}

void WorkerPool::forgetIfDone(int tid) {
  auto it = workers_.find(tid);
  if (it == workers_.end()) return;
  Worker &w = it->second;
  // The exit notice and the end of output may come in either order; whichever is last removes the
  // entry, so late output still finds its worker.
  if (!w.active && w.exited && w.outputClosed) {
    flushPartial(tid, w);
    workers_.erase(it);
  }
}

PvmRunStats::HostShare &WorkerPool::shareOf(int tid) {
  const int dtid = pvm_tidtohost(tid);
  auto name = hostNames_.find(dtid);
  const std::string host = name != hostNames_.end() ? name->second : taskName(dtid);
  for (PvmRunStats::HostShare &h : stats_.hostShares) {
    if (h.host == host) return h;
  }
  // A host enters the list when first asked for, so the summary in finish leaves out hosts that
  // got no worker. The reference returned points into this list, which a later call may grow.
  stats_.hostShares.push_back({host, 0, 0});
  return stats_.hostShares.back();
}

void WorkerPool::onOutput(int bytes) {
  int tid = 0, count = 0;
  // An output message holds the task id, a byte count and then the bytes. A count of 0 closes the
  // worker's output; negative counts are ignored.
  if (pvm_upkint(&tid, 1, 1) < 0 || pvm_upkint(&count, 1, 1) < 0) return;
  auto it = workers_.find(tid);
  if (count > 0 && count <= bytes) {
    std::vector<char> chunk(static_cast<std::size_t>(count));
    if (pvm_upkbyte(chunk.data(), count, 1) < 0) return;
    if (settings_.verbose && it != workers_.end()) {
      std::string &partial = it->second.partial;
      partial.append(chunk.data(), chunk.size());
      std::size_t start = 0, nl = 0;
      // Chunks need not end at a line's end: "ab\ncd" prints "ab" and keeps "cd", and a following
      // "e\n" then prints "cde".
      while ((nl = partial.find('\n', start)) != std::string::npos) {
        std::fprintf(stderr, "%s: %.*s\n", taskName(tid).c_str(), static_cast<int>(nl - start),
                     partial.data() + start);
        start = nl + 1;
      }
      partial.erase(0, start);
      std::fflush(stderr);
    }
  } else if (count == 0 && it != workers_.end()) {
    it->second.outputClosed = true;
    forgetIfDone(tid);
  }
}

void WorkerPool::flushPartial(int tid, Worker &w) {
  if (settings_.verbose && !w.partial.empty()) {
    std::fprintf(stderr, "%s: %s\n", taskName(tid).c_str(), w.partial.c_str());
    std::fflush(stderr);
  }
  w.partial.clear();
}

// Asks the daemon about every active worker; one missing at two checks in a
// row is lost (the wait lets an answer already on its way arrive first).
void WorkerPool::checkAlive() {
  std::vector<int> gone;
  for (auto &[tid, w] : workers_) {
    if (!w.active) continue;
    // Only PvmNoTask counts as missing; any other answer, an error included, starts the count
    // again.
    if (pvm_pstat(tid) == PvmNoTask) {
      if (++w.missingChecks >= 2) gone.push_back(tid);
    } else {
      w.missingChecks = 0;
    }
  }
  for (int tid : gone) {
    // Looked up again because onLoss for an earlier worker may have changed workers_.
    auto it = workers_.find(tid);
    if (it == workers_.end()) continue;
    it->second.exited = true;
    session_.ended(tid);
    if (onLoss) {
      onLoss(tid, "disappeared");
    } else {
      retire(tid);
    }
  }
}

void WorkerPool::finish(const std::string &what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Ends as soon as every worker is forgotten, or after 5 seconds; each wait is at most 0.2 s so
  // that the deadline is noticed.
  while (!workers_.empty() && std::chrono::steady_clock::now() < deadline) {
    timeval wait{0, 200000};
    const int buf = pvm_trecv(-1, -1, &wait);
    // A lost daemon only ends the wait here, without an exception, so the lines below are still
    // printed.
    if (buf < 0) break;
    int bytes = 0, tag = 0, src = 0;
    if (buf > 0 && pvm_bufinfo(buf, &bytes, &tag, &src) >= 0) handle(bytes, tag);
  }
  // Workers still listed were not forgotten in time; their unfinished lines are printed now.
  for (auto &[tid, w] : workers_) flushPartial(tid, w);
  if (settings_.verbose) {
    for (const PvmRunStats::HostShare &h : stats_.hostShares) {
      std::fprintf(stderr, "host %s: %d workers, %d %s answered\n", h.host.c_str(), h.workers,
                   h.answered, what.c_str());
    }
    std::fflush(stderr);
  }
}

}  // namespace brenvik::driver

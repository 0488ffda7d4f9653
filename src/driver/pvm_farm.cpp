/*
 * Farms replicates out to worker processes over PVM and passes each checked answer to a callback.
 * runOverPvm validates its input and builds a Farm, whose Session joins or starts the virtual
 * machine, then runs one loop that starts workers, waits for a message and acts on it. FarmLedger
 * tracks which positions of the input list wait and which worker holds the others; a lost worker's
 * unanswered positions return to the front of the queue. Results are unpacked and cross-checked
 * before the ledger accepts them. Leaving the run, normally or by exception, destroys the Session,
 * which undoes its changes to the virtual machine and the signal handlers.
 */
#include "driver/pvm_farm.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pvm3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "../../config.h"  // the worker's message tags
#include "driver/tree_records.h"
#include "tree.h"

namespace brenvik::driver {

// ---------------------------------------------------------------------------
// Bookkeeping
// ---------------------------------------------------------------------------

FarmLedger::FarmLedger(std::size_t count) : losses_(count, 0), answers_(count, false) {
  // Positions are indexes into the caller's list, queued in its order.
  for (std::size_t i = 0; i < count; ++i) waiting_.push_back(i);
}

// Moves up to `batch` positions from the front of the queue to the worker. With 5 waiting and
// batches of 2, three workers get {0,1}, {2,3} and {4}; with none waiting the batch is empty but
// still recorded. The reference points into held_ and dies when lose or release erases the entry.
const std::vector<std::size_t> &FarmLedger::assign(int worker, std::size_t batch) {
  if (held_.count(worker) != 0) throw std::logic_error("a worker gets one batch in its life");
  Batch &b = held_[worker];
  while (b.positions.size() < batch && !waiting_.empty()) {
    b.positions.push_back(waiting_.front());
    waiting_.pop_front();
  }
  return b.positions;
}

// Answers are matched by order alone: the worker's n-th answer belongs to the n-th position of its
// batch, so a worker must answer in the order it was sent. Returns false and leaves `position`
// alone when the worker holds nothing or has already answered everything.
bool FarmLedger::answer(int worker, std::size_t &position) {
  auto it = held_.find(worker);
  if (it == held_.end() || it->second.answered == it->second.positions.size()) return false;
  position = it->second.positions[it->second.answered++];
  // A position adds to answered_ once, however often it is answered.
  if (!answers_[position]) {
    answers_[position] = true;
    ++answered_;
  }
  return true;
}

bool FarmLedger::holds(int worker) const {
  auto it = held_.find(worker);
  return it != held_.end() && it->second.answered < it->second.positions.size();
}

// Takes back everything the worker left unanswered but charges the loss to the first such position
// alone, the next one due from it. For a batch {4,5,6,7} with one answer, requeued is 3, first is
// 5 and losses_[5] goes up by one. An unknown worker yields a default Loss.
FarmLedger::Loss FarmLedger::lose(int worker) {
  Loss loss;
  auto it = held_.find(worker);
  if (it == held_.end()) return loss;
  const Batch &b = it->second;
  loss.requeued = b.positions.size() - b.answered;
  if (loss.requeued > 0) {
    loss.first = b.positions[b.answered];
    loss.losses = ++losses_[loss.first];
    // Pushing from the last to the first keeps the order: the queue then begins 5, 6, 7, ahead of
    // whatever was waiting.
    for (std::size_t k = b.positions.size(); k > b.answered; --k) waiting_.push_front(b.positions[k - 1]);
  }
  held_.erase(it);
  return loss;
}

void FarmLedger::release(int worker) { held_.erase(worker); }

// A positive request wins. Otherwise a batch is about a quarter of a worker's even share, both
// divisions rounded up, held to 1..4: 100 replicates on 8 workers give a share of 13 and a batch
// of 4, while 10 on 4 give a share of 3 and a batch of 1.
int chooseBatch(std::size_t replicates, int workers, int requested) {
  if (requested > 0) return requested;
  // At least one worker is assumed, since the next line divides by this.
  const std::size_t w = static_cast<std::size_t>(std::max(workers, 1));
  const std::size_t perWorker = (replicates + w - 1) / w;
  return static_cast<int>(std::clamp<std::size_t>((perWorker + 3) / 4, 1, 4));
}

// ---------------------------------------------------------------------------
// PVM
// ---------------------------------------------------------------------------

namespace {

// Tags of the messages the daemon sends this process.
constexpr int kTagTaskExit = 0x62760001;
constexpr int kTagHostDelete = 0x62760002;
constexpr int kTagOutput = 0x62760003;

std::string pvmError(int code) {
  switch (code) {
    case PvmBadParam: return "bad parameter";
    case PvmMismatch: return "parameter mismatch";
    case PvmOverflow: return "value too large";
    case PvmNoData: return "end of buffer";
    case PvmNoHost: return "no such host";
    case PvmNoFile: return "no such file";
    case PvmDenied: return "permission denied";
    case PvmNoMem: return "out of memory";
    case PvmBadMsg: return "cannot decode message";
    case PvmSysErr: return "cannot contact the local daemon";
    case PvmNoBuf: return "no current buffer";
    case PvmHostFail: return "host failed";
    case PvmDSysErr: return "daemon system error";
    case PvmBadVersion: return "version mismatch";
    case PvmOutOfRes: return "out of resources";
    case PvmDupHost: return "host already in the virtual machine";
    case PvmCantStart: return "cannot start a daemon there";
    case PvmAlready: return "already in progress";
    case PvmNoTask: return "no such task";
    case PvmIPLoopback: return "the master host's address is a loopback address";
    default: return "PVM error " + std::to_string(code);
  }
}

// Task ids are written in hexadecimal as the PVM console shows them, so 0x40002 becomes t40002.
std::string taskName(int tid) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "t%x", static_cast<unsigned>(tid));
  return buf;
}

// A negative index stands for the alignment itself.
std::string replicateName(int index) {
  return index < 0 ? std::string("the alignment") : "replicate " + std::to_string(index);
}

// User 1000 without PVM_TMP gets /tmp/pvmd.1000. An empty PVM_TMP counts as unset.
std::string daemonSocketPath() {
  const char *dir = std::getenv("PVM_TMP");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pvmd." + std::to_string(getuid());
}

}  // namespace

// Unpacks the current receive buffer in the order the fields were packed: five counts, then for
// each tree its text, parents and child pairs. On false, `why` holds the reason and `result` may
// be half filled, so the caller must drop it. The index is not in the message and is left for the
// caller to set.
bool unpackResultMessage(int bytes, int nrows, int ncols, ReplicateResult &result, std::string &why) {
  // With automatic error reports off, a short message shows up as a negative return code alone.
  // Restore puts the old setting back on every return path below.
  const int old = pvm_setopt(PvmAutoErr, 0);
  struct Restore {
    int old;
    ~Restore() { pvm_setopt(PvmAutoErr, old); }
  } restore{old};

  // Returns false so that a failed unpack can set the reason and leave in one statement.
  auto ends = [&why](const char *what) {
    why = std::string("the message ends before ") + what;
    return false;
  };
  int head[5] = {};
  for (int &v : head) {
    if (pvm_upkint(&v, 1, 1) < 0) return ends("its counts");
  }
  const int score = head[0], nbTrees = head[1], maxnodes = head[2], numintnodes = head[3], numleaves = head[4];
  // A binary tree with one leaf per row has 2n-1 nodes: 5 rows mean 9 slots, 4 internal nodes and
  // 5 leaves. The array sizes below come from this value, not from the message.
  const int slots = 2 * nrows - 1;
  if (maxnodes != slots || numintnodes != nrows - 1 || numleaves != nrows) {
    why = "a tree of " + std::to_string(maxnodes) + " slots, " + std::to_string(numintnodes) + " internal nodes and " +
          std::to_string(numleaves) + " leaves for " + std::to_string(nrows) + " rows";
    return false;
  }
  // Each column can add at most nrows-1 to the score, so 10 columns of 5 rows allow 0..40. The
  // product is taken in 64 bits because it may not fit an int.
  if (score < 0 || static_cast<long long>(score) > static_cast<long long>(ncols) * (nrows - 1)) {
    why = "score " + std::to_string(score) + " outside 0.." +
          std::to_string(static_cast<long long>(ncols) * (nrows - 1));
    return false;
  }
  // Every tree takes at least its parents and pairs (12 bytes a slot).
  if (nbTrees < 1 || static_cast<long long>(nbTrees) * 12 * slots > bytes) {
    // With 9 slots a tree needs at least 108 bytes, so 2 trees announced in 200 bytes end here.
    // The limit also keeps the reserve below in proportion to the message actually received.
    why = std::to_string(nbTrees) + " trees announced in a message of " + std::to_string(bytes) + " bytes";
    return false;
  }
  result.score = score;
  result.trees.clear();
  result.trees.reserve(static_cast<std::size_t>(nbTrees));
  // pvm_upkstr is given no buffer size, so the buffer is as long as the whole message plus a
  // margin. It is reused for every tree.
  std::vector<char> text(static_cast<std::size_t>(bytes) + 16, '\0');
  std::string form;
  for (int k = 0; k < nbTrees; ++k) {
    const std::string which = "tree " + std::to_string(k + 1);
    text[0] = '\0';
    if (pvm_upkstr(text.data()) < 0) return ends((which + "'s text").c_str());
    text.back() = '\0';
    TreeArrays t;
    t.nodes.resize(static_cast<std::size_t>(slots));
    t.children.resize(static_cast<std::size_t>(2 * slots));
    if (pvm_upkint(t.nodes.data(), slots, 1) < 0) return ends((which + "'s parents").c_str());
    // Pairs lie flat: the children of slot v are at 2v and 2v+1.
    for (int v = 0; v < slots; ++v) {
      if (pvm_upkint(&t.children[static_cast<std::size_t>(2 * v)], 2, 1) < 0) {
        return ends((which + "'s child pairs").c_str());
      }
    }
    // Parents are range-checked here, with -1 as the one negative value let through, before the
    // arrays are examined as a tree.
    for (int p : t.nodes) {
      if (p < -1 || p >= slots) {
        why = which + ": parent " + std::to_string(p) + " outside -1.." + std::to_string(slots - 1);
        return false;
      }
    }
    // This must come before treeFromArrays, which is handed only arrays in which no problem was
    // found.
    const std::string problem = treeArraysProblem(t, nrows);
    if (!problem.empty()) {
      why = which + ": " + problem;
      return false;
    }
    // The message describes each tree twice, as text and as arrays. The form rebuilt from the
    // arrays must equal the text character for character, or the whole message is rejected.
    form = parenthesisedForm(treeFromArrays(t, nrows).get());
    if (form != text.data()) {
      why = which + ": its text \"" + std::string(text.data()).substr(0, 200) + "\" is not the tree of its arrays \"" +
            form + "\"";
      return false;
    }
    result.trees.push_back(std::move(t));
  }
  // Here a failed unpack is the good outcome: it shows that the buffer was used up.
  int extra = 0;
  if (pvm_upkint(&extra, 1, 1) >= 0) {
    why = "data after the last tree";
    return false;
  }
  return true;
}

namespace {

// One host where workers run, or the whole machine when PVM places them.
struct Slot {
  std::string where;   // host name; empty: PVM chooses
  int flag = PvmTaskDefault;
  int dtid = 0;        // the host's daemon, 0 when PVM chooses
  // Most workers to have at work here at one time.
  int capacity = 0;
  // Counts workers that still hold replicates, not processes: one that has answered its batch
  // gives up its place even while it is still shutting down.
  int running = 0;
  int failures = 0;    // spawns failed in a row
  // Cleared after three failed spawns in a row or when the host leaves the machine, and not set
  // again during the run.
  bool usable = true;
};

// An entry normally stays until both the end of the task and the end of its output were seen, in
// either order, so that its last lines still find their owner. lose drops it sooner when no end
// was reported.
struct Worker {
  std::size_t slot = 0;
  bool holding = true;       // its batch is not all answered
  bool exited = false;       // the daemon reported its end
  bool outputClosed = false;
  int missingChecks = 0;     // liveness checks that did not find it
  std::string partial;       // an unfinished output line (verbose)
};

int localCores() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// The daemon's socket file names where it listens: a Unix socket path, or a
// hexadecimal address and port. True when nothing listens there any more,
// as after a daemon was killed.
bool daemonFileIsStale(const std::string &file) {
  std::ifstream in(file);
  std::string where;
  // A missing or empty file proves nothing, so it does not count as stale.
  if (!(in >> where)) return false;
  int sock = -1;
  int rc = -1;
  if (where.front() == '/') {
    sockaddr_un addr {};
    // The path and its terminating zero must fit sun_path.
    if (where.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, where.c_str(), where.size() + 1);
    sock = socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock < 0) return false;
    rc = connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  } else {
    unsigned long ip = 0, port = 0;
    if (std::sscanf(where.c_str(), "%lx:%lx", &ip, &port) != 2 || port == 0 || port > 0xFFFF) return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(static_cast<std::uint32_t>(ip));
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // Non-blocking, so that an unreachable address costs at most the 2 seconds of the poll below
    // and not the system's own connect timeout.
    sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (sock < 0) return false;
    rc = connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    if (rc < 0 && errno == EINPROGRESS) {
      pollfd p{sock, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      if (poll(&p, 1, 2000) == 1 && getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0) {
        rc = err == 0 ? 0 : -1;
        // The outcome of the delayed connect is put into errno, so that both kinds of socket are
        // judged by the same test at the end.
        errno = err;
      } else {
        errno = ETIMEDOUT;  // no answer is not proof of absence
      }
    }
  }
  // Saved first because close may change errno.
  const int err = errno;
  close(sock);
  // Only a refused connection or a missing socket path counts as proof. Other errors, such as a
  // timeout or denied permission, leave the file standing, since the caller deletes a stale one.
  return rc < 0 && (err == ECONNREFUSED || err == ENOENT);
}

// SIGTERM or SIGINT received during a run (0: none). A daemon that is halted
// sends SIGTERM to every task of its host, this one included; the run then
// stops as a failure (its workers killed, a daemon it started halted) instead
// of the process ending on the spot.
volatile std::sig_atomic_t gStopSignal = 0;

// Does no more than store the number, which is allowed inside a signal handler; Farm::run looks at
// it between messages.
extern "C" void noteStopSignal(int signal) { gStopSignal = signal; }

std::string stopText(int signal) {
  if (signal == SIGTERM) return "stopped by SIGTERM (a PVM daemon sends it to its tasks when it is halted)";
  return "stopped by SIGINT";
}

// Returns one entry per host line, with comments and surrounding blanks removed and inner options
// kept: "  node1 ep=/opt/bin  # fast" becomes "node1 ep=/opt/bin". Blank lines are skipped, and an
// unreadable file throws.
std::vector<std::string> readHostfile(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open the hostfile: " + std::strerror(errno));
  std::vector<std::string> hosts;
  std::string line;
  while (std::getline(in, line)) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    // The \r in the set takes care of files with CRLF line ends.
    const auto b = line.find_first_not_of(" \t\r");
    if (b == std::string::npos) continue;
    const auto e = line.find_last_not_of(" \t\r");
    hosts.push_back(line.substr(b, e - b + 1));
  }
  return hosts;
}

// The run's hold on the virtual machine: enrolment, the daemon it may have
// started, the options it changed, and the workers still alive. Everything
// is undone when it goes, on success and on failure alike.
class Session {
 public:
  explicit Session(PvmRunStats &stats) : stats_(stats) {
    // The final 0 keeps a PVM_ROOT that the user has already set.
    setenv("PVM_ROOT", "/usr/lib/pvm3", 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &oldPipe_);  // a lost daemon is an error, not a signal
    // A signal noted in an earlier run must not stop this one.
    gStopSignal = 0;
    struct sigaction note {};
    note.sa_handler = noteStopSignal;
    note.sa_flags = SA_RESTART;  // the library's reads and writes go on
    sigemptyset(&note.sa_mask);
    // A signal that this process was started to ignore stays ignored.
    for (auto [sig, old] : {std::pair{SIGTERM, &oldTerm_}, std::pair{SIGINT, &oldInt_}}) {
      // The old action is read first and in any case, so restoreSignals has a valid one to put
      // back even when no handler is installed.
      sigaction(sig, nullptr, old);
      if (old->sa_handler != SIG_IGN) sigaction(sig, &note, nullptr);
    }
    oldAutoErr_ = pvm_setopt(PvmAutoErr, 0);
    // Zero means that this call started the daemon, which the session then halts at the end.
    // PvmDupHost means that one was already running; the session joins it and later just leaves.
    const int rc = pvm_start_pvmd(0, nullptr, 1);
    if (rc == 0) {
      startedDaemon_ = true;
      stats_.startedDaemon = true;
    } else if (rc != PvmDupHost) {
      restoreSignals();
      throw std::runtime_error("cannot start a PVM daemon (" + pvmError(rc) + ")" + startHint());
    }
    mytid_ = pvm_mytid();
    if (mytid_ < 0) {
      const int err = mytid_;
      // A constructor that throws gets no destructor call, so the daemon and the signal handlers
      // are dealt with here.
      if (startedDaemon_) halt();
      restoreSignals();
      throw std::runtime_error("cannot enrol in the PVM virtual machine (" + pvmError(err) + ")" + startHint());
    }
    // Has the output of spawned tasks sent to this task as kTagOutput messages, which
    // Farm::onOutput reads. It must be set before the first spawn because tasks take the setting
    // over when they are started.
    oldOutputTid_ = pvm_setopt(PvmOutputTid, mytid_);
    oldOutputCode_ = pvm_setopt(PvmOutputCode, kTagOutput);
  }

  ~Session() {
    pvm_setopt(PvmOutputTid, oldOutputTid_);
    pvm_setopt(PvmOutputCode, oldOutputCode_);
    if (daemonLost_) {
      // Nothing to tell a daemon that is gone (the library would try for
      // seconds); its tasks lost it too.
      pvm_setopt(PvmAutoErr, oldAutoErr_);
      restoreSignals();
      return;
    }
    // Workers are killed first, while this process is still enrolled and the daemon can pass the
    // request on.
    for (int tid : alive_) pvm_kill(tid);
    if (!startedDaemon_ && !addedHosts_.empty()) {
      // A virtual machine that was running before the run keeps its hosts.
      std::vector<char *> names;
      for (auto &h : addedHosts_) names.push_back(h.data());
      std::vector<int> infos(names.size(), 0);
      pvm_delhosts(names.data(), static_cast<int>(names.size()), infos.data());
    }
    // halt also calls pvm_exit, so both branches end the enrolment.
    if (startedDaemon_) {
      halt();
    } else {
      pvm_exit();
    }
    pvm_setopt(PvmAutoErr, oldAutoErr_);
    restoreSignals();
  }

  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  int tid() const { return mytid_; }
  // Workers to kill should the run end early.
  void started(int tid) { alive_.insert(tid); }
  // A task taken out here is no longer killed by the destructor.
  void ended(int tid) { alive_.erase(tid); }
  // The daemon no longer answers.
  void lost() { daemonLost_ = true; }
  // A host this run added to the virtual machine (its hostfile line: the
  // name, then options).
  void addedHost(const std::string &line) {
    // "node1 ep=/opt/bin" gives "node1"; without a blank, substr runs to the end of the line. The
    // name is stored as writable, zero-terminated characters because pvm_delhosts takes char
    // pointers.
    const std::string name = line.substr(0, line.find_first_of(" \t"));
    addedHosts_.emplace_back(name.begin(), name.end());
    addedHosts_.back().push_back('\0');
  }

 private:
  static std::string startHint() {
    std::string hint;
    struct stat st {};
    if (stat(daemonSocketPath().c_str(), &st) == 0) {
      hint += "; if no daemon is running, the file " + daemonSocketPath() +
              " left by a daemon that was killed is in the way: remove it";
    }
    return hint;
  }

  // Halts the daemon this run started. The daemon ends every local task with
  // SIGTERM, this one included: it is ignored until the daemon is gone.
  void halt() {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTERM, &ignore, &old);
    if (pvm_halt() >= 0) {
      const std::string socket = daemonSocketPath();
      struct stat st {};
      // The vanishing of the socket file is taken as the sign that the daemon has gone. The loop
      // gives up after 500 waits of 10 ms, about 5 seconds.
      for (int i = 0; i < 500 && stat(socket.c_str(), &st) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Leaves a moment for the daemon's SIGTERM to arrive while it is still ignored.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pvm_exit();
    sigaction(SIGTERM, &old, nullptr);
  }

  void restoreSignals() {
    sigaction(SIGPIPE, &oldPipe_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
  }

  PvmRunStats &stats_;
  bool startedDaemon_ = false;
  bool daemonLost_ = false;
  int mytid_ = -1;
  int oldAutoErr_ = 1;
  int oldOutputTid_ = 0;
  int oldOutputCode_ = 0;
  struct sigaction oldPipe_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
  std::set<int> alive_;
  std::vector<std::vector<char>> addedHosts_;
};

// Throws invalid_argument at the first replicate that breaks the shape or the alphabet; lower-case
// letters and codes such as N are refused. The worker is told one row count and one column count
// for its whole batch, so all replicates must share them.
void checkReplicates(const std::vector<Replicate> &todo, int nrows, int ncols) {
  if (nrows < 2 || nrows > kMaxSearchRows) {
    throw std::invalid_argument("the search serves alignments of 2 to " + std::to_string(kMaxSearchRows) +
                                " rows, not " + std::to_string(nrows));
  }
  if (ncols < 1) throw std::invalid_argument("replicates without columns");
  for (const Replicate &rep : todo) {
    if (static_cast<int>(rep.rows.size()) != nrows) {
      throw std::invalid_argument(replicateName(rep.index) + " has " + std::to_string(rep.rows.size()) +
                                  " rows, not " + std::to_string(nrows));
    }
    for (const std::string &row : rep.rows) {
      if (static_cast<int>(row.size()) != ncols) {
        throw std::invalid_argument(replicateName(rep.index) + " has a row of " + std::to_string(row.size()) +
                                    " columns, not " + std::to_string(ncols));
      }
      for (char c : row) {
        if (c != 'A' && c != 'C' && c != 'G' && c != 'T' && c != '-') {
          throw std::invalid_argument(replicateName(rep.index) + " holds a character other than A C G T -");
        }
      }
    }
  }
}

// One run from first spawn to last answer. The virtual machine is joined while session_ is
// constructed, before run is called, and left when the Farm is destroyed. A worker process serves
// a single batch; its place then goes to a newly spawned one. The list, settings, callback and
// stats are held by reference and must outlive the object.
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
        session_(stats),
        workerPath_(std::move(workerPath)),
        hosts_(std::move(hosts)) {}

  void run() {
    // The order matters: planSlots reads the hosts that addHosts may have added, and the batch
    // size needs the capacity that planSlots sums up.
    addHosts(hosts_);
    planSlots();
    batch_ = chooseBatch(todo_.size(), stats_.capacity, settings_.batch);
    stats_.batch = batch_;

    while (!ledger_.done()) {
      if (gStopSignal != 0) throw std::runtime_error(stopText(gStopSignal));
      fill();
      // If replicates wait and nobody holds any after fill, no message can bring the run forward,
      // so it fails instead of waiting forever.
      if (holding() == 0 && ledger_.hasWaiting()) {
        throw std::runtime_error("no brenvik_slave worker could be started (" + lastSpawnError_ + ")");
      }
      // The limit of 2 seconds brings the loop back to the stop flag and to checkAlive even when
      // no message arrives.
      timeval wait{2, 0};
      const int buf = pvm_trecv(-1, -1, &wait);
      if (buf < 0) {
        // Marked before throwing, so that the Session destructor does not try to talk to the
        // daemon. A noted signal is reported in preference, because a halted daemon causes both
        // the signal and the failed receive.
        session_.lost();
        if (gStopSignal != 0) throw std::runtime_error(stopText(gStopSignal));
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
      // An error with all infos still zero means that the call failed as a whole and gets one
      // notice. A nonzero info means there are results per host, which the loop below reports.
      bool any = false;
      for (int info : infos) any = any || info != 0;
      if (!any) {
        notice("could not add the hosts of " + settings_.hostfile + " (" + pvmError(rc) + ")");
        return;
      }
    }
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      // A positive info is the task id of the new host's daemon; such hosts are remembered for
      // removal. A host that was already present is neither recorded nor reported.
      if (infos[i] > 0) session_.addedHost(hosts[i]);
      if (infos[i] < 0 && infos[i] != PvmDupHost) {
        notice("could not add host " + hosts[i] + " (" + pvmError(infos[i]) + "); the run goes on without it");
      }
    }
  }

  // With a fixed worker count there is a single slot and PVM places the tasks; otherwise every
  // host gets a slot of its own. The stats' capacity is the sum over the slots.
  void planSlots() {
    int nhost = 0, narch = 0;
    pvmhostinfo *hosts = nullptr;
    const int rc = pvm_config(&nhost, &narch, &hosts);
    if (rc < 0 || nhost < 1) throw std::runtime_error("cannot read the virtual machine's hosts (" + pvmError(rc) + ")");
    stats_.hosts = nhost;
    const int here = pvm_tidtohost(session_.tid());
    std::vector<int> dtids;
    if (settings_.workers > 0) {
      Slot s;
      s.capacity = settings_.workers;
      slots_.push_back(s);
    }
    for (int h = 0; h < nhost; ++h) {
      dtids.push_back(hosts[h].hi_tid);
      if (settings_.workers > 0) continue;
      Slot s;
      s.where = hosts[h].hi_name != nullptr ? hosts[h].hi_name : "";
      s.flag = PvmTaskHost;
      s.dtid = hosts[h].hi_tid;
      // The local host gets one worker per core. Another host gets its PVM speed divided by 1000,
      // at least 1: 4000 gives 4 workers, while 500 would give 0 and is raised to 1.
      s.capacity = hosts[h].hi_tid == here ? localCores() : std::max(1, hosts[h].hi_speed / 1000);
      slots_.push_back(s);
    }
    for (int h = 0; h < nhost; ++h) {
      // Filled in both modes, because the single slot of a fixed worker count carries no host name
      // and shareOf looks hosts up here.
      hostNames_[hosts[h].hi_tid] =
          hosts[h].hi_name != nullptr ? hosts[h].hi_name : taskName(hosts[h].hi_tid);
    }
    for (const Slot &s : slots_) stats_.capacity += s.capacity;
    // The removal of any of these hosts will arrive as a kTagHostDelete message.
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
      Slot *slot = nullptr;
      // Picks the slot with the most free places, the earlier one on a tie. With idle hosts of 8
      // and 4 places, the first takes four workers before the second gets any; from then on they
      // alternate.
      for (Slot &s : slots_) {
        if (s.usable && s.running < s.capacity &&
            (slot == nullptr || s.capacity - s.running > slot->capacity - slot->running)) {
          slot = &s;
        }
      }
      if (slot == nullptr) return;
      spawn(*slot);
    }
  }

  void spawn(Slot &slot) {
    std::vector<char> path(workerPath_.begin(), workerPath_.end());
    path.push_back('\0');
    std::vector<char> where(slot.where.begin(), slot.where.end());
    where.push_back('\0');
    int tid = 0;
    const int n = pvm_spawn(path.data(), nullptr, slot.flag, where.data(), 1, &tid);
    if (n < 1) {
      // For a single task, a count of 0 leaves the error code in tid, while a negative n is itself
      // the error.
      lastSpawnError_ = pvmError(n < 0 ? n : tid);
      // A success resets the count, so just three failures in a row retire the slot. This also
      // stops fill from trying a broken host forever.
      if (++slot.failures >= 3) {
        slot.usable = false;
        notice("cannot start " + workerPath_ + (slot.where.empty() ? "" : " on host " + slot.where) + " (" +
               lastSpawnError_ + ")");
      }
      return;
    }
    slot.failures = 0;
    ++slot.running;
    ++stats_.workersStarted;
    ++shareOf(tid).workers;
    session_.started(tid);
    Worker w;
    // The distance from the start of slots_ is the slot's index, which requires `slot` to be an
    // element of that vector.
    w.slot = static_cast<std::size_t>(&slot - slots_.data());
    workers_[tid] = w;
    pvm_notify(PvmTaskExit, kTagTaskExit, 1, &tid);

    // Replicates leave the queue only once there is a worker to hold them, so a failed spawn has
    // nothing to give back.
    const std::vector<std::size_t> &batch = ledger_.assign(tid, static_cast<std::size_t>(batch_));
    // The message holds the row count, the column count and the number of replicates, followed by
    // the rows of each replicate. No replicate index is sent, which is why the ledger matches
    // answers by their order.
    int counts[3] = {nrows_, ncols_, static_cast<int>(batch.size())};
    bool ok = pvm_initsend(PvmDataDefault) >= 0;
    for (int &c : counts) ok = ok && pvm_pkint(&c, 1, 1) >= 0;
    for (std::size_t pos : batch) {
      for (const std::string &row : todo_[pos].rows) ok = ok && pvm_pkstr(const_cast<char *>(row.c_str())) >= 0;
    }
    // A failure while packing is reported as PvmNoMem, whatever its cause.
    const int rc = ok ? pvm_send(tid, BRENVIK_TAG_DATASET) : PvmNoMem;
    if (rc < 0) {
      pvm_kill(tid);
      lose(tid, "could not be sent its replicates (" + pvmError(rc) + ")");
    }
  }

  // Sends each message to its handler by tag; other tags and unreadable notices are ignored. The
  // handlers unpack from the current receive buffer, so they must run before the next receive.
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
      for (Slot &s : slots_) {
        if (s.dtid == dtid) s.usable = false;
      }
      // Collected first because onExit can erase entries of workers_, which must not happen during
      // the walk over it.
      std::vector<int> gone;
      for (const auto &[tid, w] : workers_) {
        if (pvm_tidtohost(tid) == dtid || (w.slot < slots_.size() && slots_[w.slot].dtid == dtid)) gone.push_back(tid);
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
    // A worker that sends one malformed answer is given up entirely, and its remaining replicates
    // go to another worker.
    if (!unpackResultMessage(bytes, nrows_, ncols_, result, why)) {
      pvm_kill(src);
      lose(src, "sent a malformed result message (" + why + ")");
      return;
    }
    std::size_t pos = 0;
    if (!ledger_.answer(src, pos)) return;
    ++shareOf(src).answered;
    // The index comes from the position the ledger matched, not from the worker.
    result.index = todo_[pos].index;
    // After the last answer of a batch the place is freed, so the next fill can start another
    // worker. All bookkeeping is finished before the callback runs.
    if (!ledger_.holds(src)) {
      ledger_.release(src);
      finish(src);
    }
    onResult_(std::move(result));
  }

  // The share of the host that task `tid` runs on.
  PvmRunStats::HostShare &shareOf(int tid) {
    // A host unknown to planSlots is listed under its daemon's task name. The returned reference
    // is good until another share is appended, so use it at once.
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
    // finish may be called again when the exit or the end of output arrives, so this check lowers
    // `running` just once per worker.
    if (w.holding) {
      w.holding = false;
      --slots_[w.slot].running;
    }
    // May erase the entry, so callers must not use an iterator or reference to the worker
    // afterwards.
    if (w.exited && w.outputClosed) {
      flushPartial(tid, w);
      workers_.erase(tid);
    }
  }

  void onExit(int tid, const std::string &how) {
    auto it = workers_.find(tid);
    if (it == workers_.end()) return;
    // An exit is the normal end for a worker that has answered everything; it is a loss only while
    // replicates are still held.
    it->second.exited = true;
    session_.ended(tid);
    if (it->second.holding) {
      lose(tid, how + " before answering its whole batch");
    } else {
      finish(tid);
    }
  }

  // Returns the worker's replicates to the queue, frees its place, and throws when the first
  // unanswered replicate has now been lost kMaxLosses times. That exception ends the run, and the
  // Session destructor kills the remaining workers.
  void lose(int tid, const std::string &why) {
    const FarmLedger::Loss loss = ledger_.lose(tid);
    ++stats_.workersLost;
    stats_.replicatesResent += static_cast<int>(loss.requeued);
    finish(tid);
    // Looked up again because finish may have erased the entry.
    auto it = workers_.find(tid);
    if (it != workers_.end() && !it->second.exited) {
      // Killed or given up: its end will not be awaited.
      pvm_kill(tid);
      session_.ended(tid);
      workers_.erase(it);
    }
    if (loss.requeued == 0) return;
    const std::string rep = replicateName(todo_[loss.first].index);
    if (loss.losses >= kMaxLosses) {
      throw std::runtime_error(rep + " was lost with " + std::to_string(loss.losses) + " workers in turn (the last, " +
                               taskName(tid) + ", " + why + "); giving up");
    }
    notice("worker " + taskName(tid) + " " + why + "; its " + std::to_string(loss.requeued) + " unanswered " +
           (loss.requeued == 1 ? "replicate goes" : "replicates go") + " to another worker");
  }

  // An output message holds the task id, a byte count and then the bytes. A count of zero marks
  // the end of that task's output; negative counts are passed over.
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
        // Prints whole lines only, so output of different workers does not mix within a line: the
        // chunk "ab\ncd" prints "ab" and keeps "cd" for the next chunk.
        while ((nl = partial.find('\n', start)) != std::string::npos) {
          std::printf("%s: %.*s\n", taskName(tid).c_str(), static_cast<int>(nl - start), partial.data() + start);
          start = nl + 1;
        }
        partial.erase(0, start);
        std::fflush(stdout);
      }
    } else if (count == 0 && it != workers_.end()) {
      it->second.outputClosed = true;
      // The exit notice may come before the end of the output; in that case the entry is removed
      // here.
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
        // Two checks are at least one empty 2-second wait apart, and a check that finds the worker
        // resets the count.
        if (++w.missingChecks >= 2) gone.push_back(tid);
      } else {
        w.missingChecks = 0;
      }
    }
    // A second loop, because lose can erase entries of workers_.
    for (int tid : gone) {
      // Set before lose, so that a task unknown to the daemon is not killed, and its entry can
      // wait for the rest of its output.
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
      // All replicates are answered by now, so a failed receive merely ends the waiting.
      if (buf < 0) break;
      if (buf > 0) handle(buf);
    }
    for (auto &[tid, w] : workers_) flushPartial(tid, w);
  }

  const std::vector<Replicate> &todo_;
  int nrows_;
  int ncols_;
  const PvmSettings &settings_;
  // Called from within run, one result at a time.
  const std::function<void(ReplicateResult &&)> &onResult_;
  PvmRunStats &stats_;
  FarmLedger ledger_;
  Session session_;
  std::string workerPath_;
  std::vector<std::string> hosts_;
  std::vector<Slot> slots_;
  std::map<int, Worker> workers_;
  std::map<int, std::string> hostNames_;  // by daemon task id
  int batch_ = 1;
  // Reported when no spawn was even tried, for instance because every host had become unusable.
  std::string lastSpawnError_ = "no host has room";
};

}  // namespace

void runOverPvm(const std::vector<Replicate> &todo, int nrows, int ncols, const PvmSettings &settings,
                const std::function<void(ReplicateResult &&)> &onResult, PvmRunStats *stats) {
  PvmRunStats local;
  PvmRunStats &s = stats != nullptr ? *stats : local;
  s = PvmRunStats{};
  checkReplicates(todo, nrows, ncols);
  // An empty list returns without touching PVM, though its dimensions have been checked.
  if (todo.empty()) return;
  if (settings.workerPath.empty()) throw std::invalid_argument("no path of the worker program brenvik_slave");
  if (settings.workers < 0 || settings.batch < 0) throw std::invalid_argument("negative worker or batch count");
  // What can be checked without the virtual machine is checked first.
  std::string workerPath = std::filesystem::absolute(settings.workerPath).string();
  // The path was made absolute because the daemon starts the workers and need not share this
  // process's working directory.
  if (access(workerPath.c_str(), X_OK) != 0) {
    throw std::runtime_error("cannot run the worker program " + workerPath + ": " + std::strerror(errno));
  }
  std::vector<std::string> hosts;
  if (!settings.hostfile.empty()) hosts = readHostfile(settings.hostfile);
  // The PVM library itself ends a process of root with a banner and status 1
  // unless PVM_ALLOW_ROOT is set: refuse first, with a message of our own.
  if (geteuid() == 0 && std::getenv("PVM_ALLOW_ROOT") == nullptr) {
    throw std::runtime_error(
        "PVM refuses to run as root: run as an ordinary user, or set PVM_ALLOW_ROOT=1 to accept the risk");
  }
  // A daemon that was killed leaves its socket file, and no new daemon
  // starts while it stands: it goes when nothing listens at its address.
  const std::string daemonFile = daemonSocketPath();
  // If the file cannot be removed, the run goes on without a notice; should the daemon then fail
  // to start, the Session's error text points to the file.
  if (daemonFileIsStale(daemonFile) && std::remove(daemonFile.c_str()) == 0) {
    const std::string text = "removed " + daemonFile + ", left by a PVM daemon that no longer runs";
    if (settings.notice) {
      settings.notice(text);
    } else {
      std::fprintf(stderr, "brenvik: %s\n", text.c_str());
    }
  }
  // Constructing the Farm already joins the virtual machine and may throw. Its destructor cleans
  // up when this function is left, also when run throws.
  Farm farm(todo, nrows, ncols, settings, std::move(workerPath), std::move(hosts), onResult, s);
  farm.run();
}

}  // namespace brenvik::driver

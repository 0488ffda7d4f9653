// The driver's PVM farm against a real daemon and real brenvik_slave workers:
// its results must be those of the in-process search, whatever the batch
// size and whatever happens to the workers.

#include <dirent.h>
#include <gtest/gtest.h>
#include <pvm3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/bootstrap.h"
#include "driver/alignment_input/bootstrap_random.h"
#include "driver/execution/pvm/dataset_exchange.h"
#include "driver/execution/pvm/farm.h"
#include "driver/execution/pvm/work_ledger.h"
#include "protocol/dataset_messages.h"
#include "struck_runs.h"
#include "tests/driver/driver_fixtures.h"
#include "tree/search/workspace.h"
#include "tree/tree.h"

using namespace brenvik::driver;
using brenvik::test::processesOf;
using brenvik::test::sameResult;

// The PVM library keeps a record of each enrolment that leaving the virtual
// machine does not free, and the daemon address that each daemon start puts
// in the environment; a process that enrols or starts a daemon again (as
// these tests do, run after run) loses the previous ones: leaks of the
// library, not of ours.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:pvmbeatask\nleak:pvm_start_pvmd\n";
}

namespace {

const std::string kWorker = BRENVIK_SLAVE_PATH;

// The reference: the search of the tree module run in this process, with its
// own stores, its best trees in list order.
ReplicateResult searchHere(const Replicate &rep, int nrows, int ncols) {
  brenvik::SearchWorkspace workspace(nrows);
  brenvik::SearchResult found = workspace.search(rep.rows, ncols);
  ReplicateResult result;
  result.index = rep.index;
  result.score = found.score;
  result.trees = std::move(found.trees);
  return result;
}

// An alignment of the tandem rows of `seed` (see tandemRows), named s0, s1, ...
Alignment simulated(int nrows, int ncols, std::uint64_t seed) {
  Alignment a;
  for (int r = 0; r < nrows; ++r) a.names.push_back("s" + std::to_string(r));
  a.rows = brenvik::test::tandemRows(nrows, ncols, seed);
  return a;
}

std::string describe(const ReplicateResult &r) {
  std::string s = "index " + std::to_string(r.index) + " score " + std::to_string(r.score) +
                  " trees " + std::to_string(r.trees.size());
  return s;
}

struct FarmRun {
  std::map<int, ReplicateResult> results;  // by replicate index
  int calls = 0;
  int duplicates = 0;
  PvmRunStats stats;
  std::vector<std::string> notices;
};

FarmRun farm(const std::vector<Replicate> &todo, int nrows, int ncols, PvmSettings settings) {
  FarmRun run;
  settings.notice = [&run](const std::string &text) { run.notices.push_back(text); };
  runOverPvm(
      todo, nrows, ncols, settings,
      [&](ReplicateResult &&r) {
        ++run.calls;
        if (run.results.count(r.index) != 0) ++run.duplicates;
        run.results[r.index] = std::move(r);
      },
      &run.stats);
  return run;
}

void expectSameAsHere(const FarmRun &run, const std::vector<Replicate> &todo, int nrows,
                      int ncols) {
  EXPECT_EQ(run.calls, static_cast<int>(todo.size()));
  EXPECT_EQ(run.duplicates, 0);
  ASSERT_EQ(run.results.size(), todo.size());
  for (const Replicate &rep : todo) {
    const ReplicateResult here = searchHere(rep, nrows, ncols);
    auto it = run.results.find(rep.index);
    ASSERT_NE(it, run.results.end()) << "replicate " << rep.index << " has no result";
    EXPECT_TRUE(sameResult(it->second, here))
        << "replicate " << rep.index << ": farm " << describe(it->second) << ", here "
        << describe(here);
  }
}

struct WorkerProcess {
  pid_t pid;
  long cpuTicks;  // user and system time so far, in clock ticks
};

// The brenvik_slave processes of this suite's private daemon (its pid is in
// the fixture's directory), read from /proc without any PVM call.
std::vector<WorkerProcess> runningWorkers() {
  std::vector<WorkerProcess> found;
  const char *dir = std::getenv("PVM_TMP");
  std::ifstream pidFile(std::string(dir != nullptr ? dir : "") + "/daemon.pid");
  long daemon = 0;
  if (!(pidFile >> daemon) || daemon <= 0) return {};
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return {};
  while (dirent *e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (text.substr(open + 1, close - open - 1) != "brenvik_slave") continue;
    // After the name: state, ppid, then fields up to the start time (22nd).
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    if (fields.size() < 20 || fields[0] == "Z" || std::atol(fields[1].c_str()) != daemon) continue;
    found.push_back({pid, std::atol(fields[11].c_str()) + std::atol(fields[12].c_str())});
  }
  closedir(proc);
  return found;
}

// In a death test's child, which has the process to itself: a fresh
// directory from `pattern` (mkdtemp), made the PVM_TMP of a virtual machine
// of its own; exit status 3 when none can be made. A plain path, never a
// TempDir: the child ends by std::exit, which destroys no local object, so
// it removes the directory itself.
std::string ownVirtualMachineDir(std::string pattern) {
  if (mkdtemp(pattern.data()) == nullptr) std::exit(3);
  setenv("PVM_TMP", pattern.c_str(), 1);
  return pattern;
}

}  // namespace

class FarmTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PVM_TMP") == nullptr)
      GTEST_SKIP() << "no private PVM daemon (run through ctest)";
  }
};

// Replicates of alignments of several sizes, with batches of one and of
// three replicates per dataset message: the same results as the search in
// this process, each replicate answered once.
TEST_F(FarmTest, ResultsEqualThoseOfTheSearchInThisProcess) {
  struct Case {
    int nrows;
    int ncols;
    int count;
    int batch;
    int workers;
  };
  for (const Case &c :
       {Case{4, 12, 5, 1, 2}, Case{6, 30, 7, 3, 2}, Case{8, 40, 6, 3, 3}, Case{7, 25, 4, 1, 0}}) {
    SCOPED_TRACE("rows " + std::to_string(c.nrows) + " batch " + std::to_string(c.batch));
    const Alignment a = simulated(c.nrows, c.ncols, static_cast<std::uint64_t>(c.nrows));
    std::vector<Replicate> todo = makeBootstrapReplicates(a, c.count, 11);
    todo.push_back(Replicate{-1, a.rows});  // the alignment itself rides along
    PvmSettings settings;
    settings.workerPath = kWorker;
    settings.batch = c.batch;
    settings.workers = c.workers;
    const FarmRun run = farm(todo, c.nrows, c.ncols, settings);
    expectSameAsHere(run, todo, c.nrows, c.ncols);
    EXPECT_EQ(run.stats.batch, c.batch);
    EXPECT_EQ(run.stats.workersLost, 0);
    EXPECT_FALSE(run.stats.startedDaemon);
    EXPECT_TRUE(run.notices.empty());
    const int batches = (static_cast<int>(todo.size()) + c.batch - 1) / c.batch;
    EXPECT_EQ(run.stats.workersStarted, batches);  // one worker per dataset message
    // One host: every worker and every answer are its.
    ASSERT_EQ(run.stats.hostShares.size(), 1u);
    EXPECT_EQ(run.stats.hostShares[0].workers, batches);
    EXPECT_EQ(run.stats.hostShares[0].answered, static_cast<int>(todo.size()));
  }
}

// A worker killed with SIGKILL in the middle of its batch: what it had not
// answered goes to other workers and the results are unchanged. The killer
// watches the workers' processes from another thread (no PVM call there) and
// strikes the first one past a tenth of the processor time that one search
// takes in this process (a worker's search costs at least as much: the same
// search, and its progress lines besides).
TEST_F(FarmTest, AKilledWorkerLosesNothing) {
  const int nrows = 11, ncols = 30;
  const Alignment a = simulated(nrows, ncols, 5);
  const std::vector<Replicate> todo = makeBootstrapReplicates(a, 6, 3);
  const std::clock_t before = std::clock();
  searchHere(todo[0], nrows, ncols);
  const double searchSeconds = static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC;
  const auto ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  // The first worker seen past a tenth of one search's processor time is
  // struck, whenever the killer gets to run: on a busy machine it may be late,
  // so the worker may have answered part of its batch by then.
  const double low = searchSeconds / 10 * ticks;
  ASSERT_GE(searchSeconds * ticks, 10)
      << "one search takes " << searchSeconds << " s: too little to aim at";
  for (int batch : {3, 1}) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    PvmSettings settings;
    settings.workerPath = kWorker;
    settings.batch = batch;
    settings.workers = 2;
    std::atomic<bool> stop{false};
    std::atomic<int> killed{0};
    std::thread killer([&] {
      while (!stop && killed == 0) {
        for (const WorkerProcess &w : runningWorkers()) {
          const auto used = static_cast<double>(w.cpuTicks);
          if (used >= low && ::kill(w.pid, SIGKILL) == 0) {
            ++killed;
            break;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    FarmRun run;
    try {
      run = farm(todo, nrows, ncols, settings);
    } catch (...) {
      stop = true;
      killer.join();
      throw;
    }
    stop = true;
    killer.join();
    ASSERT_EQ(killed, 1);
    expectSameAsHere(run, todo, nrows, ncols);
    EXPECT_EQ(run.stats.workersLost, 1);
    EXPECT_GE(run.stats.replicatesResent, 1);
    EXPECT_LE(run.stats.replicatesResent, batch);
    EXPECT_EQ(run.stats.workersStarted, 6 / batch + 1);
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_NE(
        run.notices[0].find("ended before answering its whole batch; its " +
                            std::to_string(run.stats.replicatesResent) + " unanswered replicate"),
        std::string::npos)
        << run.notices[0];
  }
}

// A "worker" that never answers: the same replicate is lost with three
// workers in turn, and the run gives up with a clear error.
TEST_F(FarmTest, GivesUpWhenWorkersKeepDying) {
  const Alignment a = simulated(4, 8, 1);
  const std::vector<Replicate> todo = makeBootstrapReplicates(a, 3, 1);
  PvmSettings settings;
  settings.workerPath = "/bin/true";
  settings.workers = 1;
  settings.batch = 2;
  std::vector<std::string> notices;
  settings.notice = [&notices](const std::string &text) { notices.push_back(text); };
  try {
    runOverPvm(todo, 4, 8, settings,
               [](ReplicateResult &&) { ADD_FAILURE() << "an answer from /bin/true"; });
    FAIL() << "the run did not give up";
  } catch (const std::runtime_error &e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("replicate 0 was lost with 3 workers in turn (the last, t", 0), 0u)
        << what;
    const std::string tail = ", ended before answering its whole batch); giving up";
    ASSERT_GT(what.size(), tail.size());
    EXPECT_EQ(what.substr(what.size() - tail.size()), tail) << what;
  }
  // The first two losses were reported, each with the batch sent again.
  ASSERT_EQ(notices.size(), 2u);
  for (const auto &n : notices) {
    EXPECT_NE(n.find("ended before answering its whole batch; its 2 unanswered replicates go to "
                     "another worker"),
              std::string::npos)
        << n;
  }
}

TEST_F(FarmTest, RefusesWhatItCannotRun) {
  const Alignment a = simulated(4, 8, 1);
  const std::vector<Replicate> todo = makeBootstrapReplicates(a, 2, 1);
  PvmSettings settings;
  settings.workerPath = "/no/such/brenvik_slave";
  try {
    farm(todo, 4, 8, settings);
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(),
                 "cannot run the worker program /no/such/brenvik_slave: No such file or directory");
  }
  settings.workerPath = kWorker;
  EXPECT_THROW(farm(todo, 5, 8, settings), std::invalid_argument);  // rows of another count
  EXPECT_THROW(farm(todo, 4, 9, settings), std::invalid_argument);  // rows of another length
  std::vector<Replicate> lower = todo;
  lower[1].rows[0][0] = 'a';
  EXPECT_THROW(farm(lower, 4, 8, settings), std::invalid_argument);  // not a dataset character
  // Root, without the variable by which PVM accepts it: refused before the
  // PVM library can end the process.
  if (geteuid() == 0) {
    const std::string allow =
        std::getenv("PVM_ALLOW_ROOT") != nullptr ? std::getenv("PVM_ALLOW_ROOT") : "";
    unsetenv("PVM_ALLOW_ROOT");
    std::string error;
    try {
      farm(todo, 4, 8, settings);
    } catch (const std::runtime_error &e) {
      error = e.what();
    }
    if (!allow.empty()) setenv("PVM_ALLOW_ROOT", allow.c_str(), 1);
    EXPECT_EQ(error,
              "PVM refuses to run as root: run as an ordinary user, or set PVM_ALLOW_ROOT=1 to "
              "accept the risk");
  }
  // Nothing to do: no daemon is even asked.
  const FarmRun none = farm({}, 4, 8, settings);
  EXPECT_EQ(none.calls, 0);
  EXPECT_EQ(none.stats.workersStarted, 0);
}

// With verbose the workers' progress lines reach standard error, each led
// by the task id of its worker, and then where the work went; without,
// nothing does.
TEST_F(FarmTest, ProgressLinesPassThroughOnlyWhenAsked) {
  const Alignment a = simulated(4, 10, 2);
  const std::vector<Replicate> todo = makeBootstrapReplicates(a, 2, 1);
  PvmSettings settings;
  settings.workerPath = kWorker;
  settings.batch = 1;
  settings.workers = 1;
  for (bool verbose : {true, false}) {
    settings.verbose = verbose;
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    const FarmRun run = farm(todo, 4, 10, settings);
    std::fflush(stderr);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.calls, 2);
    if (!verbose) {
      EXPECT_EQ(out, "");
      continue;
    }
    std::smatch share;
    ASSERT_TRUE(std::regex_search(out, share,
                                  std::regex("\nhost [^ :]+: 2 workers, 2 replicates answered\n$")))
        << out;
    out.erase(static_cast<std::size_t>(share.position(0)) + 1);
    // Two workers, each with its own count of the 6 duplication trees of 4
    // leaves.
    std::set<std::string> tids;
    std::size_t pos = 0, lines = 0;
    while (pos < out.size()) {
      const std::size_t nl = out.find('\n', pos);
      ASSERT_NE(nl, std::string::npos) << "unterminated line in: " << out;
      const std::string line = out.substr(pos, nl - pos);
      const std::size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      ASSERT_EQ(line[0], 't') << line;
      tids.insert(line.substr(0, colon));
      const std::string rest = line.substr(colon + 2);
      EXPECT_TRUE(rest.rfind("arbre ", 0) == 0 || rest.rfind("p=", 0) == 0) << line;
      ++lines;
      pos = nl + 1;
    }
    EXPECT_EQ(tids.size(), 2u) << out;
    EXPECT_NE(out.find(": arbre 6 (numleaves=4)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(": arbre 7 "), std::string::npos) << out;
    EXPECT_GE(lines, 14u);
  }
}

// A host that cannot be added is reported; the run goes on with the others.
TEST_F(FarmTest, HostsThatCannotBeAddedAreReported) {
  char path[] = "/tmp/bvk-hostfile-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string hosts = "# hosts of the run\n\nno-such-host.invalid   # not there\n";
  ASSERT_EQ(write(fd, hosts.data(), hosts.size()), static_cast<ssize_t>(hosts.size()));
  close(fd);
  const Alignment a = simulated(4, 8, 3);
  const std::vector<Replicate> todo = makeBootstrapReplicates(a, 2, 1);
  PvmSettings settings;
  settings.workerPath = kWorker;
  settings.hostfile = path;
  const FarmRun run = farm(todo, 4, 8, settings);
  unlink(path);
  expectSameAsHere(run, todo, 4, 8);
  ASSERT_EQ(run.notices.size(), 1u);
  EXPECT_EQ(run.notices[0].rfind("could not add host no-such-host.invalid (", 0), 0u)
      << run.notices[0];
  EXPECT_EQ(run.stats.hosts, 1);
}

// With no daemon running, the farm starts one for the run and halts it at
// the end; this process survives the halt. Run in a fresh process with a
// directory of its own, so the suite's daemon is not seen.
TEST_F(FarmTest, StartsAndHaltsADaemonWhenNoneRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string dir = ownVirtualMachineDir("/tmp/bvk-own-XXXXXX");
        const Alignment a = simulated(5, 12, 4);
        const std::vector<Replicate> todo = makeBootstrapReplicates(a, 3, 2);
        PvmSettings settings;
        settings.workerPath = kWorker;
        FarmRun run;
        try {
          run = farm(todo, 5, 12, settings);
        } catch (const std::exception &e) {
          std::filesystem::remove_all(dir);
          std::fprintf(stderr, "farm failed: %s\n", e.what());
          std::exit(4);
        }
        struct stat st {};
        const std::string socket = dir + "/pvmd." + std::to_string(getuid());
        const bool daemonGone = stat(socket.c_str(), &st) != 0;
        bool same = run.results.size() == todo.size();
        for (const Replicate &rep : todo)
          same = same && sameResult(run.results[rep.index], searchHere(rep, 5, 12));
        std::filesystem::remove_all(dir);  // the daemon's log
        std::fprintf(stderr, "started=%d gone=%d same=%d\n", run.stats.startedDaemon, daemonGone,
                     same);
        std::exit(run.stats.startedDaemon && daemonGone && same ? 0 : 5);
      },
      testing::ExitedWithCode(0), "started=1 gone=1 same=1");
}

// The socket file of a daemon that was killed stands where a new daemon
// would put its own: nothing listens at the address it names, so it is
// removed (with a notice) and the run starts its own daemon. Both forms of
// the file: a Unix socket path, and a hexadecimal address and port.
TEST_F(FarmTest, AStaleDaemonFileIsCleared) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(120);
        const std::string dir = ownVirtualMachineDir("/tmp/bvk-stale-XXXXXX");
        const std::string socket = dir + "/pvmd." + std::to_string(getuid());
        const Alignment a = simulated(4, 8, 1);
        const std::vector<Replicate> todo = makeBootstrapReplicates(a, 2, 1);
        PvmSettings settings;
        settings.workerPath = kWorker;
        int good = 0;
        for (const std::string &where : {dir + "/pvmtmp000001.0", std::string("7f000001:1")}) {
          std::ofstream(socket) << where << "\n";
          try {
            const FarmRun run = farm(todo, 4, 8, settings);
            const bool noticed =
                run.notices.size() == 1 && run.notices[0] == "removed " + socket +
                                                                 ", left by a PVM daemon that no "
                                                                 "longer runs";
            if (noticed && run.stats.startedDaemon && run.calls == 2)
              ++good;
            else
              std::fprintf(stderr, "notices %zu, started %d\n", run.notices.size(),
                           run.stats.startedDaemon);
          } catch (const std::exception &e) {
            std::fprintf(stderr, "farm failed: %s\n", e.what());
          }
        }
        std::filesystem::remove_all(dir);
        std::fprintf(stderr, "good=%d\n", good);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "good=2");
}

// The daemon dies in the middle of a run: the run fails at once with a clear
// error (no wait, no death by SIGPIPE).
TEST_F(FarmTest, ALostDaemonFailsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(120);  // a hang is a failure
        const std::string dir = ownVirtualMachineDir("/tmp/bvk-lost-XXXXXX");
        const Alignment a = simulated(11, 30, 6);
        const std::vector<Replicate> todo = makeBootstrapReplicates(a, 6, 2);
        PvmSettings settings;
        settings.workerPath = kWorker;
        settings.workers = 2;
        std::atomic<int> killed{0};
        std::atomic<bool> stop{false};
        std::thread killer([&] {
          // Once a worker runs, the daemon goes.
          while (!stop && killed == 0) {
            if (!processesOf(dir, "brenvik_slave").empty()) {
              for (pid_t pid : processesOf(dir, "pvmd"))
                killed += ::kill(pid, SIGKILL) == 0 ? 1 : 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        });
        std::string error = "(none)";
        try {
          farm(todo, 11, 30, settings);
        } catch (const std::runtime_error &e) {
          error = e.what();
        }
        stop = true;
        killer.join();
        for (pid_t pid : processesOf(dir, "brenvik_slave")) ::kill(pid, SIGKILL);
        std::filesystem::remove_all(dir);
        std::fprintf(stderr, "killed=%d error=%s\n", killed.load(), error.c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "killed=[1-9] error=lost contact with the PVM daemon \\(cannot contact the local daemon\\)");
}

// ---------------------------------------------------------------------------
// Result messages that do not hold what they should are refused.
// ---------------------------------------------------------------------------

namespace {

// A result message for 3 rows, sent to this task and received back.
struct Message {
  std::vector<int> head{1, 1, 5, 2, 3};  // score, trees, maxnodes, numintnodes, numleaves
  std::string text = "((2,3),4)";
  std::vector<int> nodes{-1, 0, 1, 1, 0};
  std::vector<int> children{1, 4, 2, 3, -1, -1, -1, -1, -1, -1};
  int trees = 1;       // copies of the tree actually packed
  bool extra = false;  // one int more after the last tree
  bool truncate = false;
};

bool deliver(const Message &m, ReplicateResult &out, std::string &why) {
  const int me = pvm_mytid();
  if (me < 0) {
    why = "cannot enrol";
    return false;
  }
  pvm_initsend(PvmDataDefault);
  for (int v : m.head) pvm_pkint(&v, 1, 1);
  for (int t = 0; t < m.trees; ++t) {
    pvm_pkstr(const_cast<char *>(m.text.c_str()));
    std::vector<int> nodes = m.nodes;
    pvm_pkint(nodes.data(), static_cast<int>(nodes.size()), 1);
    std::vector<int> children = m.children;
    const std::size_t pairs = m.truncate ? children.size() / 2 - 1 : children.size() / 2;
    for (std::size_t k = 0; k < pairs; ++k) pvm_pkint(&children[2 * k], 2, 1);
  }
  if (m.extra) {
    int v = 0;
    pvm_pkint(&v, 1, 1);
  }
  pvm_send(me, brenvik::protocol::kResultTag);
  const int buf = pvm_recv(me, brenvik::protocol::kResultTag);
  int bytes = 0, tag = 0, src = 0;
  pvm_bufinfo(buf, &bytes, &tag, &src);
  return unpackResultMessage(bytes, 3, 4, out, why);
}

}  // namespace

TEST_F(FarmTest, MalformedResultMessagesAreRefused) {
  {
    ReplicateResult r;
    std::string why;
    ASSERT_TRUE(deliver(Message{}, r, why)) << why;
    EXPECT_EQ(r.score, 1);
    ASSERT_EQ(r.trees.size(), 1u);
    EXPECT_EQ(r.trees[0].nodes, (std::vector<int>{-1, 0, 1, 1, 0}));
    EXPECT_EQ(r.trees[0].children, (std::vector<int>{1, 4, 2, 3, -1, -1, -1, -1, -1, -1}));
  }
  struct Case {
    const char *name;
    std::function<void(Message &)> change;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"slots of another tree size", [](Message &m) { m.head[2] = 7; },
       "a tree of 7 slots, 2 internal nodes and 3 leaves for 3 rows"},
      {"leaves of another tree size", [](Message &m) { m.head[4] = 4; },
       "a tree of 5 slots, 2 internal nodes and 4 leaves for 3 rows"},
      {"negative score", [](Message &m) { m.head[0] = -1; }, "score -1 outside 0..8"},
      {"score beyond the columns", [](Message &m) { m.head[0] = 9; }, "score 9 outside 0..8"},
      {"no tree", [](Message &m) { m.head[1] = 0; }, "0 trees announced in a message of"},
      {"more trees than the message holds", [](Message &m) { m.head[1] = 1 << 28; },
       "268435456 trees announced in a message of"},
      {"more trees announced than the message can hold", [](Message &m) { m.head[1] = 2; },
       "2 trees announced in a message of"},
      {"pairs cut short", [](Message &m) { m.truncate = true; },
       "the message ends before tree 1's child pairs"},
      {"data after the last tree", [](Message &m) { m.extra = true; }, "data after the last tree"},
      {"parent out of range", [](Message &m) { m.nodes[3] = 5; }, "tree 1: parent 5 outside -1..4"},
      {"root with a parent", [](Message &m) { m.nodes[0] = 1; },
       "tree 1: the root (slot 0) has a parent"},
      {"child out of range", [](Message &m) { m.children[1] = 5; },
       "tree 1: internal slot 0 lacks two distinct children"},
      {"the root as a child", [](Message &m) { m.children[2] = 0; },
       "tree 1: internal slot 1 lacks two distinct children"},
      {"leaf with children", [](Message &m) { m.children[6] = 1; },
       "tree 1: leaf slot 3 has children"},
      {"a slot with two parents", [](Message &m) { m.children[3] = 4; },
       "tree 1: the children of slot 1 do not name it as parent"},
      {"parents disagree with pairs", [](Message &m) { m.nodes[2] = 0; },
       "tree 1: the children of slot 1 do not name it as parent"},
      {"text of another tree", [](Message &m) { m.text = "(2,(3,4))"; },
       "tree 1: its text \"(2,(3,4))\" is not the tree of its arrays \"((2,3),4)\""},
  };
  for (const Case &c : cases) {
    Message m;
    c.change(m);
    ReplicateResult r;
    std::string why;
    EXPECT_FALSE(deliver(m, r, why)) << c.name;
    EXPECT_EQ(why.substr(0, c.why.size()), c.why) << c.name;
  }
}

// Internal slots that form a cycle apart from the root: every count agrees,
// but not every slot hangs from the root.
TEST_F(FarmTest, TreesMustHangFromTheRoot) {
  // 4 rows: slots 0..6, internal 0..2, leaves 3..6; slots 1 and 2 are each
  // other's child.
  pvm_mytid();
  pvm_initsend(PvmDataDefault);
  int head[5] = {0, 1, 7, 3, 4};
  for (int &v : head) pvm_pkint(&v, 1, 1);
  pvm_pkstr(const_cast<char *>("(3,4)"));
  int nodes[7] = {-1, 2, 1, 0, 0, 1, 2};
  pvm_pkint(nodes, 7, 1);
  int pairs[14] = {3, 4, 2, 5, 1, 6, -1, -1, -1, -1, -1, -1, -1, -1};
  for (int k = 0; k < 7; ++k) pvm_pkint(&pairs[2 * k], 2, 1);
  const int me = pvm_mytid();
  pvm_send(me, brenvik::protocol::kResultTag);
  const int buf = pvm_recv(me, brenvik::protocol::kResultTag);
  int bytes = 0, tag = 0, src = 0;
  pvm_bufinfo(buf, &bytes, &tag, &src);
  ReplicateResult r;
  std::string why;
  EXPECT_FALSE(unpackResultMessage(bytes, 4, 10, r, why));
  EXPECT_EQ(why, "tree 1: not every slot hangs below the root");
}

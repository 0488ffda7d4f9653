// Faults during a PVM run of the driver program: every worker killed in the
// middle of the run, workers that keep dying, the daemon halted or killed.
// The run either ends with the outputs of an undisturbed run, or stops with a
// clear message having kept every finished replicate in results.txt; --resume
// then finishes it with the outputs of an undisturbed run.
//
// A watcher thread strikes once the run has recorded a few replicates; it
// finds the workers and daemons of a virtual machine in /proc (their
// environment names its PVM_TMP directory) and makes no PVM call.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/bootstrap.h"
#include "driver/alignment_input/bootstrap_random.h"
#include "driver/execution/local_search.h"
#include "driver/results/results_file.h"
#include "tests/pvm/struck_runs.h"

namespace {

using namespace brenvik::test;

const std::string kBrenvik = BRENVIK_DRIVER_PATH;
const int kReplicates = 12;

std::string testsDir() {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of('/'));
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const std::string &value) : name_(name) {
    const char *old = std::getenv(name);
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  const char *name_;
  std::string old_;
  bool had_ = false;
};

class DriverFaults : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PVM_TMP") == nullptr)
      GTEST_SKIP() << "no private PVM daemon (run through ctest)";
    spit(dir_ / "tandem11.phy", struckAlignmentText());
    // The undisturbed run, in this process's threads.
    const ProgramResult reference = brenvik({"--threads", "2"}, "reference");
    ASSERT_EQ(reference.status, 0) << reference.err;
    referenceFiles_ = runOutputsOf(dir_ / "reference");
    const brenvik::driver::ResultsContents c =
        brenvik::driver::readResultsFile(dir_ / "reference/results.txt");
    ASSERT_EQ(c.replicates.size(), static_cast<std::size_t>(kReplicates));
    for (const auto &r : c.replicates)
      referenceRecords_[r.index] = brenvik::driver::formatRecord(r);
  }

  std::vector<std::string> argsFor(const std::vector<std::string> &extra,
                                   const std::string &out) const {
    return bootstrapArgs(dir_ / "tandem11.phy", kReplicates, 17, out, extra);
  }

  ProgramResult brenvik(std::vector<std::string> extra, const std::string &out) const {
    return runProgram(kBrenvik, argsFor(extra, out), dir_ / "scratch", dir_.str());
  }

  // Runs brenvik while `strike` is called every few milliseconds with the
  // number of replicates recorded so far and the process number of brenvik,
  // until it returns true or the run ends.
  ProgramResult struckRun(std::vector<std::string> extra, const std::string &out,
                          const std::function<bool(int, pid_t)> &strike) const {
    std::filesystem::create_directories(dir_ / out);
    return brenvik::test::struckRun(kBrenvik, argsFor(extra, out), dir_ / "scratch", dir_.str(),
                                    dir_ / (out + "/results.txt"), strike);
  }

  // Every record kept in a stopped run's results file is the undisturbed
  // run's; returns how many replicates it holds.
  int checkKeptRecords(const std::string &out) const {
    const brenvik::driver::ResultsContents kept =
        brenvik::driver::readResultsFile(dir_ / (out + "/results.txt"));
    EXPECT_EQ(kept.tornLine, 0);
    for (const auto &r : kept.replicates) {
      EXPECT_EQ(brenvik::driver::formatRecord(r), referenceRecords_.at(r.index))
          << "replicate " << r.index;
    }
    return static_cast<int>(kept.replicates.size());
  }

  // --resume finishes a stopped run with the undisturbed run's outputs.
  void expectResumeFinishes(const std::string &out, int kept) const {
    const ProgramResult resumed =
        brenvik({"--pvm", "--search", "exhaustive", "--workers", "2", "--resume"}, out);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.out.find(std::to_string(kReplicates) + " of " + std::to_string(kReplicates) +
                               " done (" + std::to_string(kept) + " from the earlier run)"),
              std::string::npos)
        << resumed.out;
    EXPECT_EQ(runOutputsOf(dir_ / out), referenceFiles_);
  }

  TempDir dir_{"pvm-driver-faults"};
  std::map<std::string, std::string> referenceFiles_;
  std::map<int, std::string> referenceRecords_;
};

// The message of a stopped run: what stopped it, then how many replicates
// are kept and how to go on.
std::string keptPattern(const std::string &out) {
  return "; ([0-9]+) of " + std::to_string(kReplicates) + " replicates are done and kept in " +
         out + "/results.txt: add --resume to the same command to search the other [0-9]+\n$";
}

}  // namespace

// Every worker is killed (SIGKILL) at once while searching: their batches go
// to new workers and the run ends as if nothing had happened.
TEST_F(DriverFaults, EveryWorkerKilledAtOnceLosesNothing) {
  const std::string vm = std::getenv("PVM_TMP");
  int killed = 0;
  const ProgramResult run =
      struckRun({"--pvm", "--search", "exhaustive", "--workers", "3", "--batch", "2"}, "farmed",
                [&](int recorded, pid_t) {
                  if (recorded < 2) return false;
                  const std::vector<pid_t> workers = processesOf(vm, "brenvik_slave");
                  if (workers.size() < 3) return false;
                  for (pid_t pid : workers) killed += ::kill(pid, SIGKILL) == 0 ? 1 : 0;
                  return true;
                });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(killed, 3);
  // Each worker that was still searching is reported, its batch sent again.
  const std::regex notice(
      "brenvik: worker t[0-9a-f]+ ended before answering its whole batch; its [12] unanswered "
      "replicates? go(es)? to another worker\n");
  const auto notices = std::distance(std::sregex_iterator(run.err.begin(), run.err.end(), notice),
                                     std::sregex_iterator());
  EXPECT_GE(notices, 1) << run.err;
  EXPECT_LE(notices, 3) << run.err;
  EXPECT_NE(
      run.out.find(std::to_string(kReplicates) + " of " + std::to_string(kReplicates) + " done"),
      std::string::npos);
  EXPECT_EQ(runOutputsOf(dir_ / "farmed"), referenceFiles_);
}

// Every worker is killed as soon as it appears: the run gives up once one
// search (a replicate's, or the alignment's when it is still out) has been
// lost with three workers, keeps what it had, and --resume finishes it.
TEST_F(DriverFaults, WorkersThatKeepDyingStopTheRunAndResumeFinishesIt) {
  const std::string vm = std::getenv("PVM_TMP");
  int seen = -1;
  const ProgramResult run =
      struckRun({"--pvm", "--search", "exhaustive", "--workers", "2", "--batch", "1"}, "dying",
                [&](int recorded, pid_t) {
                  if (recorded < 2) return false;
                  if (seen < 0) seen = recorded;
                  for (pid_t pid : processesOf(vm, "brenvik_slave")) ::kill(pid, SIGKILL);
                  return false;  // until the run ends
                });
  ASSERT_EQ(run.status, 1) << run.out << run.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      run.err, m,
      std::regex("brenvik: (?:replicate [0-9]+|the alignment) was lost with 3 workers in turn "
                 "\\(the last, "
                 "t[0-9a-f]+, ended before answering its whole batch\\); giving up" +
                 keptPattern("dying"))))
      << run.err;
  const int kept = checkKeptRecords("dying");
  EXPECT_EQ(std::to_string(kept), m[1].str());
  EXPECT_GE(kept, seen);
  EXPECT_LT(kept, kReplicates);
  expectResumeFinishes("dying", kept);
}

// brenvik itself is sent SIGTERM or SIGINT in the middle of the run: it kills
// its workers and stops with the same message, keeping what was done.
TEST_F(DriverFaults, ASignalStopsTheRunAndItsWorkers) {
  const std::string vm = std::getenv("PVM_TMP");
  const DefaultStopSignals signals;
  for (const auto &[sig, expected] :
       {std::pair<int, std::string>{
            SIGTERM,
            "brenvik: stopped by SIGTERM \\(a PVM daemon sends it to its tasks "
            "when it is halted\\)"},
        std::pair<int, std::string>{SIGINT, "brenvik: stopped by SIGINT"}}) {
    const std::string out = sig == SIGTERM ? "term" : "int";
    SCOPED_TRACE(out);
    int seen = -1;
    const ProgramResult run =
        struckRun({"--pvm", "--search", "exhaustive", "--workers", "2", "--batch", "1"}, out,
                  [&](int recorded, pid_t driver) {
                    if (recorded < 2) return false;
                    seen = recorded;
                    ::kill(driver, sig);
                    return true;
                  });
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(run.err, m, std::regex("(^|\\n)" + expected + keptPattern(out))))
        << run.err;
    // No worker is left running (their ends are awaited a while).
    std::vector<pid_t> left = processesOf(vm, "brenvik_slave");
    for (int wait = 0; wait < 500 && !left.empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      left = processesOf(vm, "brenvik_slave");
    }
    EXPECT_TRUE(left.empty()) << left.size() << " workers left running";
    const int kept = checkKeptRecords(out);
    if (m.size() > 2) {
      EXPECT_EQ(std::to_string(kept), m[2].str());
    }
    EXPECT_GE(kept, seen);
    EXPECT_LT(kept, kReplicates);
    expectResumeFinishes(out, kept);
  }
}

// The daemon goes in the middle of the run: halted (as from the console,
// which sends SIGTERM to every task) or killed (SIGKILL). The run stops at
// once with a message that says what happened and keeps what was done;
// --resume, with no daemon left, starts one and finishes the run.
TEST_F(DriverFaults, ADaemonHaltedOrKilledStopsTheRunAndResumeFinishesIt) {
  struct Case {
    const char *name;
    std::string expected;  // what stopped the run, as the message begins
    std::function<void(const std::string &dir)> strike;
  };
  const std::vector<Case> cases = {
      {"halted",
       "brenvik: stopped by SIGTERM \\(a PVM daemon sends it to its tasks when it is halted\\)",
       [](const std::string &) {
         // The console's own task gets SIGTERM from the halt as well.
         EXPECT_EQ(std::system("echo halt | timeout 20 pvm >/dev/null 2>&1; true"), 0);
       }},
      {"killed", "brenvik: lost contact with the PVM daemon \\(cannot contact the local daemon\\)",
       [](const std::string &dir) {
         std::ifstream pidFile(dir + "/daemon.pid");
         pid_t pid = 0;
         ASSERT_TRUE(pidFile >> pid);
         ASSERT_EQ(::kill(pid, SIGKILL), 0);
       }},
  };
  const std::string fixture = testsDir() + "/pvmd-fixture.sh";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A virtual machine of this test's own, since it goes.
    char dir[] = "/tmp/bvk-halt-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ScopedEnv vm("PVM_TMP", dir);
    ASSERT_EQ(std::system((fixture + " start " + dir).c_str()), 0);
    int seen = -1;
    const ProgramResult run =
        struckRun({"--pvm", "--search", "exhaustive", "--workers", "2", "--batch", "1"}, c.name,
                  [&](int recorded, pid_t) {
                    if (recorded < 2) return false;
                    seen = recorded;
                    c.strike(dir);
                    return true;
                  });
    // The daemon is gone: its process number may soon be another's. Workers
    // of a killed daemon are left without it: they go too.
    std::filesystem::remove(std::string(dir) + "/daemon.pid");
    for (pid_t pid : processesOf(dir, "brenvik_slave")) ::kill(pid, SIGKILL);
    std::smatch m;
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The PVM library may have said first what it met on the daemon's socket.
    EXPECT_TRUE(
        std::regex_search(run.err, m, std::regex("(^|\n)" + c.expected + keptPattern(c.name))))
        << run.err;
    const int kept = checkKeptRecords(c.name);
    if (m.size() > 2) {
      EXPECT_EQ(std::to_string(kept), m[2].str());
    }
    EXPECT_GE(kept, seen);
    EXPECT_LT(kept, kReplicates);
    expectResumeFinishes(c.name, kept);
    std::system((fixture + " stop " + dir + " >/dev/null 2>&1").c_str());
    for (pid_t pid : processesOf(dir, "brenvik_slave")) ::kill(pid, SIGKILL);
    std::filesystem::remove_all(dir);
  }
}

// brenvik --pvm on a virtual machine of three real hosts: h0, h1 and h2 are
// network namespaces of this machine with their own host names, /etc/hosts,
// sshd and PVM_TMP (scripts/pvm-hosts.sh; the hosts_up and hosts_down tests
// bring them up and down). brenvik runs on h0 with the hosts' hostfile: it
// starts a daemon on h0, which starts h1's and h2's over ssh, and hands the
// work out to workers on all three: units of the exact search to
// brenvik_exact_worker (the default), whole replicates to brenvik_slave
// (--search exhaustive).
//
// Every run must give the outputs of the run in this process byte for byte:
// undisturbed, with work answered on every host, and when a worker is
// killed or stopped, a host's daemon is stopped or a host is deleted in its
// middle.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "common/simulated_alignment.h"
#include "tests/pvm/struck_runs.h"

namespace {

using namespace brenvik::test;

const std::string kBrenvik = BRENVIK_DRIVER_PATH;
const std::string kHosts = BRENVIK_HOSTS_SCRIPT;
const int kReplicates = 12;

std::string hostsDir() {
  const char *dir = std::getenv("BRENVIK_HOSTS_DIR");
  return dir != nullptr ? dir : "";
}

// The processes running `program` on `host`, as the script finds them.
std::vector<pid_t> processesOn(const std::string &host, const std::string &program) {
  std::vector<pid_t> pids;
  FILE *list = ::popen((kHosts + " pids " + host + " " + program + " 2>/dev/null").c_str(), "r");
  if (list == nullptr) return pids;
  long pid = 0;
  while (std::fscanf(list, "%ld", &pid) == 1) pids.push_back(static_cast<pid_t>(pid));
  ::pclose(list);
  return pids;
}

// Sends `signal` to every process running `program` on `host`; how many.
int signalOn(const std::string &host, const std::string &program, int signal) {
  int sent = 0;
  for (pid_t pid : processesOn(host, program)) sent += ::kill(pid, signal) == 0 ? 1 : 0;
  return sent;
}

// Deletes `host` from the virtual machine with the console on h0; true once
// the console says it is deleted.
bool deleteHost(const char *host) {
  const std::string console = "printf 'delete " + std::string(host) + "\\nquit\\n' | timeout 60 " +
                              kHosts + " on h0 pvm 2>&1";
  FILE *out = ::popen(console.c_str(), "r");
  if (out == nullptr) return false;
  std::string said;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out) != nullptr) said += buf;
  ::pclose(out);
  return std::regex_search(said, std::regex(std::string(host) + " +deleted"));
}

// At most two of the processors this test may run on, as a taskset list
// ("3,7"). brenvik places one worker per processor it may run on on its own
// host: pinned to two, h0 gets 2 workers and h1 and h2 their share of the
// work whatever the machine's size (on a machine of many processors, h0's
// workers would answer everything before h1's and h2's start).
std::string twoProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::string list;
  int taken = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (!CPU_ISSET(cpu, &set)) continue;
      list += (taken++ == 0 ? "" : ",") + std::to_string(cpu);
    }
  }
  return list.empty() ? "0" : list;
}

// A fault that strikes a host in the middle of a run.
struct HostFault {
  const char *host;                 // where workers are searching
  bool freeze;                      // stop them first
  bool (*fault)(const char *host);  // true once done
};

// Strikes `f` while `workers` search on its host. When it freezes them, they
// are stopped (SIGSTOP) first, so that they are sure to hold unanswered work
// when it strikes, and added to `frozen`: the caller kills them once the run
// is over. True once the fault is done.
bool strike(const HostFault &f, const std::vector<pid_t> &workers, std::vector<pid_t> &frozen) {
  if (f.freeze) {
    for (pid_t pid : workers) {
      if (::kill(pid, SIGSTOP) == 0) frozen.push_back(pid);
    }
  }
  return f.fault(f.host);
}

// The hosts where a daemon still runs, a few seconds after a run (a daemon
// that is halted takes a moment to go).
std::vector<std::string> hostsWithDaemons() {
  std::vector<std::string> left;
  for (int tries = 0; tries < 50; ++tries) {
    left.clear();
    for (const char *host : {"h0", "h1", "h2"}) {
      if (!processesOn(host, "pvmd").empty()) left.push_back(host);
    }
    if (left.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return left;
}

// The lines "host NAME: W workers, A replicates answered" of a verbose run
// ("units answered" for the exact search).
std::map<std::string, int> answeredPerHost(const std::string &out,
                                           const std::string &what = "replicates") {
  std::map<std::string, int> answered;
  const std::regex line("(^|\n)host ([^ :]+): [0-9]+ workers, ([0-9]+) " + what +
                        " answered(?=\n)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it) {
    answered[(*it)[2].str()] += std::stoi((*it)[3].str());
  }
  return answered;
}

// Three alignments: 8 rows, searched in moments (a verbose run passes on a
// line per tree of every worker's search), 11 rows, whose exhaustive
// searches last long enough to be struck in their middle, and 20 rows, whose
// exact search takes a few seconds; that one is searched without
// replicates (theirs would take far longer).
const std::vector<std::pair<std::string, std::string>> kAlignments = {
    {"tandem8.phy", brenvik::test::tandemAlignmentText(8, 30)},
    {"tandem11.phy", brenvik::test::struckAlignmentText()},
    {"sim20.phy", brenvik::test::phylipText(brenvik::simulate::simulatedAlignment(20, 2000, 8))}};

int replicatesOf(const std::string &alignment) {
  return alignment == "sim20.phy" ? 0 : kReplicates;
}

// The units of an exact run, as its log says.
int unitsOfRun(const std::string &dir) {
  std::smatch m;
  const std::string log = brenvik::test::slurp(dir + "/brenvik.log");
  if (!std::regex_search(log, m, std::regex(", ([0-9]+) units \\("))) return -1;
  return std::stoi(m[1].str());
}

class ThreeHosts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(hostsDir() + "/h0/anchor.pid")) return;
    for (const auto &[name, text] : kAlignments) {
      spit(dir_ / name, text);
      // The undisturbed run, in this process's threads, off the hosts.
      const ProgramResult reference = runProgram(
          kBrenvik, args(name, {"--threads", "2"}, name + ".reference"), dir_ / "scratch");
      ASSERT_EQ(reference.status, 0) << reference.err;
      referenceFiles_[name] = runOutputsOf(dir_ / (name + ".reference"));
    }
  }

  void SetUp() override {
    if (hostsDir().empty())
      GTEST_SKIP() << "no hosts (run through ctest: the hosts_up test brings them up)";
    if (!std::filesystem::exists(hostsDir() + "/h0/anchor.pid")) {
      GTEST_SKIP() << "the hosts of " << hostsDir() << " are not up (see the hosts_up test)";
    }
    ASSERT_EQ(referenceFiles_.size(), kAlignments.size());
  }

  static std::vector<std::string> args(const std::string &alignment,
                                       const std::vector<std::string> &extra,
                                       const std::string &out) {
    return brenvik::test::bootstrapArgs(dir_ / alignment, replicatesOf(alignment), 17, dir_ / out,
                                        extra);
  }

  // brenvik run on h0 over the three hosts, on two processors (see
  // twoProcessors), `strike` called as the run goes (see struckRun) when given.
  static ProgramResult onThreeHosts(const std::string &alignment, std::vector<std::string> extra,
                                    const std::string &out,
                                    const std::function<bool(int, pid_t)> &strike = nullptr) {
    std::vector<std::string> command = {"on", "h0", "taskset", "-c", twoProcessors(), kBrenvik};
    extra.insert(extra.begin(), {"--pvm", "--hostfile", hostsDir() + "/hostfile"});
    for (std::string &a : args(alignment, extra, out)) command.push_back(std::move(a));
    std::filesystem::create_directories(dir_ / out);
    return brenvik::test::struckRun(
        kHosts, command, dir_ / "scratch", dir_.str(), dir_ / (out + "/results.txt"),
        strike ? strike : [](int, pid_t) { return true; });
  }

  static TempDir dir_;
  static std::map<std::string, std::map<std::string, std::string>> referenceFiles_;  // by alignment
};

TempDir ThreeHosts::dir_{"hosts"};
std::map<std::string, std::map<std::string, std::string>> ThreeHosts::referenceFiles_;

}  // namespace

// An undisturbed run: the in-process outputs, every replicate answered once,
// some on each host; with workers placed per host by brenvik (one per
// processor it may run on: pinned to two, 2 on h0, 1 on h1 and h2) and by
// PVM (--workers 3).
TEST_F(ThreeHosts, ABootstrapRunAcrossThreeHostsGivesTheOutputsOfTheRunInProcess) {
  const std::vector<std::vector<std::string>> placements = {{}, {"--workers", "3"}};
  for (const std::vector<std::string> &placement : placements) {
    const std::string out = placement.empty() ? "per-host" : "placed-by-pvm";
    SCOPED_TRACE(out);
    std::vector<std::string> extra = {"--verbose", "--search", "exhaustive"};
    extra.insert(extra.end(), placement.begin(), placement.end());
    const ProgramResult run = onThreeHosts("tandem8.phy", extra, out);
    ASSERT_EQ(run.status, 0) << run.err;
    // --verbose puts the search's own lines on standard error; no notice.
    EXPECT_EQ(run.err.find("brenvik:"), std::string::npos) << run.err;
    EXPECT_NE(
        run.out.find(std::to_string(kReplicates) + " of " + std::to_string(kReplicates) + " done"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(runOutputsOf(dir_ / out), referenceFiles_.at("tandem8.phy"));
    const std::map<std::string, int> answered = answeredPerHost(run.err);
    int total = 0;
    for (const auto &[host, n] : answered) total += n;
    // The alignment is farmed out with the replicates, as one more search.
    EXPECT_EQ(total, kReplicates + 1) << run.err;
    for (const char *host : {"h0", "h1", "h2"}) {
      EXPECT_GE(answered.count(host) != 0 ? answered.at(host) : 0, 1)
          << "no replicate answered on " << host;
    }
    // The daemons it started are gone again.
    EXPECT_EQ(hostsWithDaemons(), std::vector<std::string>{});
  }
}

// Something goes in the middle of the run while a worker there searches:
// what that worker held is searched again elsewhere and the outputs are those
// of the run in process. For a host that goes, its workers are first stopped
// (SIGSTOP) so that they are sure to hold replicates still unanswered when it
// goes; they are killed when the run is over.
TEST_F(ThreeHosts, AWorkerOrAHostLostInTheMiddleLosesNothing) {
  struct Case {
    const char *name;
    HostFault fault;
    const char *notice;  // how brenvik reports the loss
  };
  const std::vector<Case> cases = {
      // Stopped first too: a worker that answers its last replicate between
      // being seen and being killed would end with nothing left to lose.
      {"worker-killed",
       {"h1", true, [](const char *host) { return signalOn(host, "brenvik_slave", SIGKILL) > 0; }},
       "ended"},
      {"daemon-stopped",
       {"h2", true, [](const char *host) { return signalOn(host, "pvmd", SIGTERM) > 0; }},
       "(ended|was lost with its host)"},
      {"host-deleted", {"h1", true, deleteHost}, "(ended|was lost with its host)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool struck = false;
    std::vector<pid_t> frozen;
    ProgramResult run;
    // On a busy machine the run may end before a worker of the host is seen
    // with a replicate recorded: then the fault never came, and the run is
    // made again (at most three times).
    for (int attempt = 0; attempt < 3 && !struck; ++attempt) {
      std::filesystem::remove_all(dir_ / c.name);
      run = onThreeHosts("tandem11.phy", {"--search", "exhaustive", "--batch", "2"}, c.name,
                         [&](int recorded, pid_t) {
                           if (recorded < 1) return false;
                           const std::vector<pid_t> workers =
                               processesOn(c.fault.host, "brenvik_slave");
                           if (workers.empty()) return false;
                           // Workers that ended before the fault reached them: try again.
                           struck = strike(c.fault, workers, frozen);
                           return struck;
                         });
    }
    for (pid_t pid : frozen) ::kill(pid, SIGKILL);
    ASSERT_TRUE(struck);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_search(
        run.err, std::regex(std::string("brenvik: worker t[0-9a-f]+ ") + c.notice +
                            " before answering its whole batch; its [12] unanswered "
                            "replicates? go(es)? to another worker\n")))
        << run.err;
    EXPECT_EQ(runOutputsOf(dir_ / c.name), referenceFiles_.at("tandem11.phy"));
    EXPECT_EQ(hostsWithDaemons(), std::vector<std::string>{});
  }
}

// The exact search (the default with --pvm): a bootstrap run of 8 rows with
// workers placed by PVM, and 20 rows with workers placed per host, give the
// in-process outputs; every unit is answered once, some on each host.
TEST_F(ThreeHosts, TheExactSearchAcrossThreeHostsGivesTheOutputsOfTheRunInProcess) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"tandem8.phy", {"--workers", "3"}}, {"sim20.phy", {}}};
  for (const auto &[alignment, placement] : runs) {
    SCOPED_TRACE(alignment);
    const std::string out = "exact-" + alignment;
    std::vector<std::string> extra = {"--verbose"};
    extra.insert(extra.end(), placement.begin(), placement.end());
    const ProgramResult run = onThreeHosts(alignment, extra, out);
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard error holds the share of each host and no notice (--verbose's
    // new best scores and the plain progress lines aside).
    const std::string notices =
        std::regex_replace(run.err, std::regex("brenvik: (new best score|progress) [^\n]*\n"), "");
    EXPECT_EQ(notices.find("brenvik:"), std::string::npos) << run.err;
    EXPECT_EQ(runOutputsOf(dir_ / out), referenceFiles_.at(alignment));
    const std::map<std::string, int> answered = answeredPerHost(run.err, "units");
    int total = 0;
    for (const auto &[host, n] : answered) total += n;
    EXPECT_EQ(total, unitsOfRun(dir_ / out)) << run.err;
    EXPECT_GT(total, 12 * 3);  // many more units than workers
    for (const char *host : {"h0", "h1", "h2"}) {
      EXPECT_GE(answered.count(host) != 0 ? answered.at(host) : 0, 1)
          << "no unit answered on " << host;
    }
    EXPECT_EQ(hostsWithDaemons(), std::vector<std::string>{});
  }
}

// Something goes in the middle of the exact search of 20 rows, once a
// worker there has held units for a while (the host's workers are stopped
// when first seen, so that they hold unanswered units when it strikes): a
// worker killed, a host's daemon stopped or the host deleted, or a worker
// left stopped for good, whose units are handed to others after the 2 s
// unit timeout. Nothing is lost: the outputs are those of the run in
// process. Workers stopped here are killed when the run is over.
TEST_F(ThreeHosts, AWorkerOrAHostLostInTheMiddleOfTheExactSearchLosesNothing) {
  const std::string units = "its [12] unanswered units? go(es)? to another worker";
  // A worker on a host that goes may have answered all it held just before.
  const std::string lost =
      "( before answering its units; " + units + "|; it held no unanswered unit)\n";
  struct Case {
    const char *name;
    HostFault fault;
    std::string notice;              // how brenvik reports it
    std::vector<std::string> extra;  // options of the run
  };
  // Not `freeze`: every case's workers are stopped when first seen.
  const std::vector<Case> cases = {
      {"exact-worker-killed",
       {"h1", false,
        [](const char *host) { return signalOn(host, "brenvik_exact_worker", SIGKILL) > 0; }},
       "worker t[0-9a-f]+ ended before answering its units; " + units + "\n",
       {}},
      {"exact-daemon-stopped",
       {"h2", false, [](const char *host) { return signalOn(host, "pvmd", SIGTERM) > 0; }},
       "worker t[0-9a-f]+ (ended|was lost with its host)" + lost,
       {}},
      {"exact-host-deleted",
       {"h1", false, deleteHost},
       "worker t[0-9a-f]+ (ended|was lost with its host)" + lost,
       {}},
      {"exact-worker-stopped",
       {"h1", false, [](const char *) { return true; }},
       "unit [0-9]+ of (the alignment|replicate [0-9]+) is past its deadline of 2 s; it goes "
       "also to worker t[0-9a-f]+ \\(the first answer wins\\)\n",
       {"--unit-timeout", "2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool struck = false;
    std::vector<pid_t> frozen;
    std::chrono::steady_clock::time_point seen{};
    const ProgramResult run = onThreeHosts("sim20.phy", c.extra, c.name, [&](int, pid_t) {
      const std::vector<pid_t> workers = processesOn(c.fault.host, "brenvik_exact_worker");
      if (workers.empty()) return false;
      // A worker is given units the moment it starts. Stopped the moment it
      // is seen, it still holds them half a second on, however fast the
      // others search (on a fast machine the whole search may take less).
      const auto now = std::chrono::steady_clock::now();
      if (seen == std::chrono::steady_clock::time_point{}) {
        seen = now;
        for (pid_t pid : workers) {
          if (::kill(pid, SIGSTOP) == 0) frozen.push_back(pid);
        }
      }
      if (now - seen < std::chrono::milliseconds(500)) return false;
      struck = strike(c.fault, workers, frozen);
      return struck;
    });
    for (pid_t pid : frozen) ::kill(pid, SIGKILL);
    ASSERT_TRUE(struck);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_search(run.err, std::regex("brenvik: " + c.notice))) << run.err;
    EXPECT_EQ(runOutputsOf(dir_ / c.name), referenceFiles_.at("sim20.phy"));
    EXPECT_EQ(hostsWithDaemons(), std::vector<std::string>{});
  }
}

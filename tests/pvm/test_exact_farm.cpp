// The exact farm against a real daemon and real brenvik_exact_worker
// workers: the trees of every search are those of the exact search in this
// process, whatever happens to the workers; a worker killed or stopped
// (found by its PVM task id among the tasks of this host) loses nothing.
#include <gtest/gtest.h>
#include <pvm3.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/simulated_alignment.h"
#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/bootstrap.h"
#include "driver/execution/exact_runs.h"
#include "driver/execution/pvm/exact_farm.h"
#include "driver/trees/tree_records.h"

using namespace brenvik::driver;

namespace {

const std::string kExactWorker = BRENVIK_EXACT_WORKER_PATH;

std::string describe(const ReplicateResult &r) {
  std::string s = replicateLabel(r.index) + ": score " + std::to_string(r.score) + ", trees";
  for (const TreeArrays &t : r.trees) {
    for (int v : t.nodes) s += " " + std::to_string(v);
    s += " /";
    for (int v : t.children) s += " " + std::to_string(v);
    s += ";";
  }
  for (const ScoredTree &t : r.near) {
    s += " near " + std::to_string(t.score) + ":";
    for (int v : t.tree.nodes) s += " " + std::to_string(v);
  }
  return s;
}

struct Searches {
  Alignment alignment;
  std::vector<Replicate> replicates;
  int nrows = 0;
  int ncols = 0;
  int keepWithin = 2;
  std::map<int, std::string> expected;  // by index: the run in this process, described
};

Searches searches(int nrows, int ncols, std::uint32_t seed, int replicates) {
  Searches s;
  s.alignment.rows = brenvik::simulate::simulatedAlignment(nrows, ncols, seed);
  for (int r = 0; r < nrows; ++r) s.alignment.names.push_back("s" + std::to_string(r));
  s.replicates = makeBootstrapReplicates(s.alignment, replicates, seed);
  s.nrows = nrows;
  s.ncols = ncols;
  ExactRunSettings here;
  here.threads = 2;
  here.keepWithin = s.keepWithin;
  ReplicateResult a =
      searchAlignmentExactly(Replicate{kAlignmentIndex, s.alignment.rows}, ncols, here);
  canonicalizeResult(a, nrows);
  const TreeArrays reference = a.trees.front();
  s.expected[kAlignmentIndex] = describe(a);
  searchReplicatesExactly(s.replicates, nrows, ncols, reference, here, [&](ReplicateResult &&r) {
    canonicalizeResult(r, nrows);
    s.expected[r.index] = describe(r);
  });
  return s;
}

struct FarmRun {
  std::map<int, std::string> results;  // by index, described
  std::vector<int> order;              // the indexes in the order they came
  PvmRunStats stats;
  std::vector<std::string> notices;
};

// Runs the searches on the exact farm; `strike`, when set, is called after
// every answer with the farm's progress.
FarmRun farm(const Searches &s, PvmSettings settings,
             const std::function<void(const SearchProgress &)> &strike = nullptr) {
  FarmRun run;
  settings.workerPath = kExactWorker;
  settings.notice = [&run](const std::string &text) { run.notices.push_back(text); };
  SearchJobs jobs;
  jobs.nrows = s.nrows;
  jobs.ncols = s.ncols;
  jobs.searches.push_back(Replicate{kAlignmentIndex, s.alignment.rows});
  jobs.searches.insert(jobs.searches.end(), s.replicates.begin(), s.replicates.end());
  jobs.keepWithin = s.keepWithin;
  runExactOverPvm(
      jobs, settings,
      [&](ReplicateResult &&r) {
        run.order.push_back(r.index);
        EXPECT_EQ(run.results.count(r.index), 0u) << "a second result of " << r.index;
        run.results[r.index] = describe(r);
      },
      strike, &run.stats);
  return run;
}

// The PIDs of the exact workers among the tasks of the virtual machine
// (this process is enrolled while the farm runs).
std::vector<pid_t> exactWorkers() {
  int ntask = 0;
  pvmtaskinfo *tasks = nullptr;
  std::vector<pid_t> pids;
  if (pvm_tasks(0, &ntask, &tasks) < 0) return pids;
  for (int k = 0; k < ntask; ++k) {
    const std::string program = tasks[k].ti_a_out != nullptr ? tasks[k].ti_a_out : "";
    if (program.find("brenvik_exact_worker") != std::string::npos && tasks[k].ti_pid > 0)
      pids.push_back(tasks[k].ti_pid);
  }
  return pids;
}

int answered(const PvmRunStats &stats) {
  int n = 0;
  for (const PvmRunStats::HostShare &h : stats.hostShares) n += h.answered;
  return n;
}

class ExactFarmTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PVM_TMP") == nullptr)
      GTEST_SKIP() << "no private PVM daemon (run through ctest)";
  }
};

}  // namespace

// The alignment first, then the replicates, each search's trees those of
// the search in this process, with every unit answered once; for one
// worker, three, and one per core.
TEST_F(ExactFarmTest, GivesTheTreesOfTheSearchInThisProcess) {
  const Searches s = searches(12, 300, 2, 6);
  for (int workers : {1, 3, 0}) {
    SCOPED_TRACE(workers);
    PvmSettings settings;
    settings.workers = workers;
    const FarmRun run = farm(s, settings);
    EXPECT_EQ(run.results, s.expected);
    ASSERT_FALSE(run.order.empty());
    EXPECT_EQ(run.order.front(), kAlignmentIndex);  // its tree starts the replicates
    // Many more units than workers, each answered once.
    EXPECT_GE(run.stats.units, kUnitsPerWorker * run.stats.capacity);
    EXPECT_EQ(answered(run.stats), run.stats.units);
    EXPECT_EQ(run.stats.workersLost, 0);
    EXPECT_EQ(run.stats.unitsResent, 0);
    EXPECT_EQ(run.notices, std::vector<std::string>{});
  }
}

// An alignment whose heuristic start is one above the optimum: the farm,
// whose passes start below that score, still gives the trees of the search
// in this process, near trees included.
TEST_F(ExactFarmTest, AStartAboveTheOptimumGivesTheTreesOfTheSearchInThisProcess) {
  Searches s;
  s.nrows = 14;
  s.alignment.rows = brenvik::simulate::lowVariationAlignment(s.nrows, 40, 5, 9);
  s.ncols = static_cast<int>(s.alignment.rows.front().size());
  ExactRunSettings here;
  here.threads = 2;
  here.keepWithin = s.keepWithin;
  const Replicate alignment{kAlignmentIndex, s.alignment.rows};
  ReplicateResult a = searchAlignmentExactly(alignment, s.ncols, here);
  canonicalizeResult(a, s.nrows);
  ASSERT_GT(alignmentStart(alignment, s.ncols, here).best, a.score);
  s.expected[kAlignmentIndex] = describe(a);
  PvmSettings settings;
  settings.workers = 2;
  const FarmRun run = farm(s, settings);
  EXPECT_EQ(run.results, s.expected);
  EXPECT_EQ(answered(run.stats), run.stats.units);
}

// A worker killed and a worker stopped (SIGSTOP) once the first units are
// answered: the killed one's units go to the others, the stopped one's are
// handed to another after the unit timeout, and the trees are the same.
TEST_F(ExactFarmTest, AWorkerKilledOrStoppedLosesNothing) {
  const Searches s = searches(13, 400, 5, 3);
  for (const int signal : {SIGKILL, SIGSTOP}) {
    SCOPED_TRACE(signal == SIGKILL ? "killed" : "stopped");
    PvmSettings settings;
    settings.workers = 3;
    settings.unitTimeout = 1;
    pid_t struck = 0;
    const FarmRun run = farm(s, settings, [&](const SearchProgress &p) {
      if (struck != 0 || p.answered < 2) return;
      const std::vector<pid_t> workers = exactWorkers();
      if (workers.empty()) return;
      struck = workers.front();
      ::kill(struck, signal);
    });
    if (signal == SIGSTOP && struck != 0) ::kill(struck, SIGKILL);  // it never goes on
    ASSERT_NE(struck, 0);
    EXPECT_EQ(run.results, s.expected);
    EXPECT_EQ(answered(run.stats), run.stats.units);
    EXPECT_GE(run.stats.unitsResent, 1);
    // How each was told: the loss, or the unit handed on past its deadline.
    const std::string told = signal == SIGKILL ? "ended before answering its units; its "
                                               : " is past its deadline of 1 s; it goes also to "
                                                 "worker t";
    EXPECT_TRUE(std::any_of(run.notices.begin(), run.notices.end(), [&](const std::string &n) {
      return n.find(told) != std::string::npos;
    })) << testing::PrintToString(run.notices);
    EXPECT_EQ(run.stats.workersLost, signal == SIGKILL ? 1 : 0);
  }
}

// A "worker" that ends at once: the same unit is lost with three workers in
// turn, and the run gives up naming it.
TEST_F(ExactFarmTest, GivesUpWhenWorkersKeepDying) {
  Searches s;
  s.alignment.rows = brenvik::simulate::simulatedAlignment(6, 20, 1);
  s.nrows = 6;
  s.ncols = 20;
  PvmSettings settings;
  settings.workers = 1;
  settings.workerPath = "/bin/true";
  SearchJobs jobs;
  jobs.nrows = 6;
  jobs.ncols = 20;
  jobs.searches.push_back(Replicate{kAlignmentIndex, s.alignment.rows});
  std::vector<std::string> notices;
  settings.notice = [&notices](const std::string &text) { notices.push_back(text); };
  try {
    runExactOverPvm(
        jobs, settings, [](ReplicateResult &&) { ADD_FAILURE() << "an answer"; }, nullptr);
    FAIL() << "the run did not give up";
  } catch (const std::runtime_error &e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind("unit 0 of the alignment was lost with 3 workers in turn (the last, t", 0),
              0u)
        << what;
    EXPECT_NE(what.find(", ended before answering it); giving up"), std::string::npos) << what;
  }
  ASSERT_EQ(notices.size(), 2u);
  for (const std::string &n : notices) {
    EXPECT_NE(
        n.find("ended before answering its units; its 2 unanswered units go to another worker"),
        std::string::npos)
        << n;
  }
}

// A worker that refuses a unit ends the run with an error naming the
// worker, its host, the unit and the worker's words.
TEST_F(ExactFarmTest, ARefusalEndsTheRunNamingTheWorkerAndItsWords) {
  SearchJobs jobs;
  jobs.nrows = 7;
  jobs.ncols = 30;
  jobs.searches.push_back(
      Replicate{kAlignmentIndex, brenvik::simulate::simulatedAlignment(7, 30, 3)});
  PvmSettings settings;
  settings.workers = 1;
  settings.workerPath = BRENVIK_REFUSING_WORKER_PATH;
  try {
    runExactOverPvm(
        jobs, settings, [](ReplicateResult &&) { ADD_FAILURE() << "an answer"; }, nullptr);
    FAIL() << "the run did not end";
  } catch (const std::runtime_error &e) {
    EXPECT_TRUE(std::regex_match(
        std::string(e.what()),
        std::regex("worker t[0-9a-f]+ on host [^ ]+ refused unit 0: refusing_worker: unit "
                   "message: no unit is welcome here")))
        << e.what();
  }
}

namespace {

// The farm's run of one search on workers that hold their units and never
// answer: its results, and the stop signal it was stopped by (empty: none).
struct SilentRun {
  std::vector<ReplicateResult> results;
  std::string stopped;
  PvmRunStats stats;
};

SilentRun runOnSilentWorkers(const SearchJobs &jobs, PvmSettings settings) {
  SilentRun run;
  settings.workers = 2;
  settings.workerPath = BRENVIK_SILENT_WORKER_PATH;
  try {
    runExactOverPvm(
        jobs, settings, [&](ReplicateResult &&r) { run.results.push_back(std::move(r)); }, nullptr,
        &run.stats);
  } catch (const SearchStopped &e) {
    run.stopped = e.what();
  }
  return run;
}

}  // namespace

// Cut short before any unit is answered (workers that never answer, then the
// run's deadline), the alignment's search gives the tree of the heuristic
// start run here before the workers start, unproven, as the search in this
// process does; not the worse tree that a search stopped at once meets. Its
// first pass under way then proves no more than the lowest figure of its
// units: below the optimum. A stop signal caught while the heuristic start
// runs ends the run with the best so far before any worker is started.
TEST_F(ExactFarmTest, CutShortBeforeAnyAnswerGivesTheHeuristicStart) {
  const int nrows = 16, ncols = 300;
  const Replicate alignment{kAlignmentIndex,
                            brenvik::simulate::simulatedAlignment(nrows, ncols, 4)};
  const brenvik::HeuristicResult heuristic = alignmentStart(alignment, ncols, ExactRunSettings{});
  ASSERT_FALSE(heuristic.trees.empty());
  ExactRunSettings atOnce;
  atOnce.deadline = std::chrono::steady_clock::now();
  const ReplicateResult stoppedAtOnce =
      searchAlignmentFrom(alignment, ncols, atOnce, brenvik::HeuristicResult{});
  ASSERT_GT(stoppedAtOnce.score, heuristic.best);
  ReplicateResult expected;
  expected.trees = {TreeArrays{heuristic.trees.front().nodes, heuristic.trees.front().children}};
  canonicalizeResult(expected, nrows);
  SearchJobs jobs;
  jobs.nrows = nrows;
  jobs.ncols = ncols;
  jobs.searches.push_back(alignment);

  PvmSettings limited;
  limited.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  const SilentRun cut = runOnSilentWorkers(jobs, limited);
  EXPECT_EQ(cut.stopped, "");
  ASSERT_EQ(cut.results.size(), 1u);
  const ReplicateResult &a = cut.results.front();
  EXPECT_EQ(a.index, kAlignmentIndex);
  EXPECT_FALSE(a.proven);
  EXPECT_EQ(a.score, heuristic.best);
  ASSERT_EQ(a.trees.size(), 1u);
  EXPECT_EQ(a.trees.front().nodes, expected.trees.front().nodes);
  EXPECT_EQ(a.trees.front().children, expected.trees.front().children);
  ExactRunSettings here;
  here.threads = 2;
  const int optimum = searchAlignmentExactly(alignment, ncols, here).score;
  EXPECT_GE(a.lowerBound, stoppedAtOnce.lowerBound);
  EXPECT_LT(a.lowerBound, optimum);
  EXPECT_EQ(cut.stats.workersStarted, 2);

  PvmSettings signalled;
  const std::atomic<bool> stop{true};
  signalled.stop = &stop;
  const SilentRun stopped = runOnSilentWorkers(jobs, signalled);
  EXPECT_EQ(stopped.stopped, "the alignment's search was cut short");
  ASSERT_EQ(stopped.results.size(), 1u);
  EXPECT_FALSE(stopped.results.front().proven);
  EXPECT_GE(stopped.results.front().score, heuristic.best);
  EXPECT_LE(stopped.results.front().lowerBound, stopped.results.front().score);
  EXPECT_EQ(stopped.stats.workersStarted, 0);
}

// What can be checked before the virtual machine is touched is refused
// first.
TEST_F(ExactFarmTest, RefusesWhatItCannotRun) {
  SearchJobs jobs;
  jobs.nrows = 3;
  jobs.ncols = 4;
  jobs.searches.push_back(Replicate{kAlignmentIndex, {"ACGT", "ACGA", "AC-T"}});
  PvmSettings settings;
  settings.workerPath = "/no/such/brenvik_exact_worker";
  auto run = [&] {
    runExactOverPvm(
        jobs, settings, [](ReplicateResult &&) {}, nullptr);
  };
  try {
    run();
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(),
                 "cannot run the worker program /no/such/brenvik_exact_worker: No such file or "
                 "directory");
  }
  settings.workerPath = kExactWorker;
  jobs.ncols = 5;
  EXPECT_THROW(run(), std::invalid_argument);  // rows of another length
  jobs.ncols = 4;
  jobs.nrows = 65;
  EXPECT_THROW(run(), std::invalid_argument);  // beyond the exact search's rows
  jobs.nrows = 3;
  settings.unitTimeout = 0;
  EXPECT_THROW(run(), std::invalid_argument);
}

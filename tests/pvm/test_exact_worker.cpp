// brenvik_exact_worker through a real PVM daemon: the units of a search,
// searched by the worker and merged, give the in-process search's trees; bound
// messages go both ways while a unit runs; the stop message and the end of
// its parent end it; and hostile messages under its tags get a refusal naming
// the fault, after which it still serves a good unit.
//
// In the sanitizer build the spawned worker is the sanitized one, and any
// report it writes (its standard error is captured) fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/exact_alignment.h"
#include "common/simulated_alignment.h"
#include "common/task_output.h"
#include "engines/exact/exact.h"
#include "exact_worker_session.h"
#include "protocol/exact_messages.h"
#include "worker_parent.h"

namespace {

namespace protocol = brenvik::protocol;
using brenvik::ExactResult;
using brenvik::ExactUnit;
using brenvik::UnitResult;
using brenvik::simulate::simulatedAlignment;
using brenvik::test::ExactAlignment;
using brenvik::test::ExactReply;
using brenvik::test::ExactWorkerSession;
using brenvik::test::sanitizerReportsIn;

const std::string kWorker = BRENVIK_EXACT_WORKER_PATH;

// An alignment, the settings that point at it, and its problem message.
struct Problem : ExactAlignment {
  protocol::ExactProblem message;

  Problem(int id, std::vector<std::string> r, int keepWithin) : ExactAlignment(std::move(r)) {
    settings.keepWithin = keepWithin;
    message = {id, settings.nrows, settings.ncols, keepWithin, rows()};
  }
};

protocol::ExactUnitOrder order(int unitId, int problemId, const ExactUnit &unit, int bound = -1) {
  return {unitId, problemId, bound, brenvik::serializeUnit(unit)};
}

// What the worker sent while it answered units.
struct Gathered {
  std::map<int, UnitResult> answers;  // by unit id
  std::vector<int> boundsUp;          // scores of its bound messages, in order
  std::vector<std::string> faults;    // refusals, malformed or missing messages
};

// Reads the worker's messages until `count` answers came (or something else
// went wrong: then the fault is recorded and reading stops).
void gather(ExactWorkerSession &worker, const Problem &p, std::size_t count, Gathered &g) {
  while (g.answers.size() < count) {
    const ExactReply reply = worker.next(p.settings.nrows);
    if (reply.tag == 0) {
      g.faults.push_back("no message came; the worker wrote: " + worker.output());
      return;
    }
    if (!reply.fault.empty()) {
      g.faults.push_back(reply.fault);
    } else if (reply.tag == protocol::kExactBoundTag) {
      EXPECT_EQ(reply.bound.problemId, p.message.id);
      g.boundsUp.push_back(reply.bound.score);
    } else if (reply.tag == protocol::kExactAnswerTag) {
      EXPECT_EQ(reply.answer.problemId, p.message.id);
      const bool fresh = g.answers.emplace(reply.answer.unitId, reply.answer.result).second;
      if (!fresh) g.faults.push_back("unit " + std::to_string(reply.answer.unitId) + " twice");
    } else {
      g.faults.push_back("refusal: " + reply.text);
    }
  }
}

std::vector<std::pair<int, std::string>> scoredForms(const ExactResult &r) {
  std::vector<std::pair<int, std::string>> out;
  for (const auto &t : r.trees) out.emplace_back(t.score, t.form);
  return out;
}

// Ends the worker with the stop message and checks that it wrote nothing
// (every other ending writes one line naming its cause).
void stopCleanly(ExactWorkerSession &worker) {
  worker.sendStop();
  EXPECT_TRUE(worker.waitForEnd(30)) << "the worker did not end after the stop message";
  EXPECT_EQ(sanitizerReportsIn(worker.output()), std::vector<std::string>{}) << worker.output();
  EXPECT_EQ(worker.output(), "");
}

class ExactWorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PVM_TMP") == nullptr)
      GTEST_SKIP() << "no private PVM daemon (run through ctest)";
  }
};

}  // namespace

// Every unit of a split search answered once; merged, the answers are the
// in-process search's trees and best score, with and without a margin. The
// worker's bound messages go down in score and end at the best.
TEST_F(ExactWorkerTest, UnitsMergeIntoTheInProcessSearch) {
  for (const int keepWithin : {0, 2}) {
    SCOPED_TRACE("keepWithin " + std::to_string(keepWithin));
    const Problem p(7, simulatedAlignment(11, 120, 4401), keepWithin);
    const ExactResult expected = brenvik::exactSearch(p.settings);
    ASSERT_FALSE(expected.trees.empty());
    const std::vector<ExactUnit> units = brenvik::expandUnits(p.settings, 40);
    ASSERT_GE(units.size(), 40u);

    ExactWorkerSession worker(kWorker);
    ASSERT_TRUE(worker.spawned()) << worker.problem();
    worker.sendProblem(p.message);
    for (std::size_t u = 0; u < units.size(); ++u) {
      worker.sendUnit(order(static_cast<int>(100 + u), p.message.id, units[u]));
    }
    Gathered g;
    gather(worker, p, units.size(), g);
    ASSERT_EQ(g.faults, std::vector<std::string>{});

    std::vector<UnitResult> results;
    for (std::size_t u = 0; u < units.size(); ++u) {
      const auto it = g.answers.find(static_cast<int>(100 + u));
      ASSERT_NE(it, g.answers.end()) << "unit " << 100 + u << " unanswered";
      EXPECT_TRUE(it->second.finished);
      results.push_back(it->second);
    }
    const ExactResult merged = brenvik::mergeUnits(p.settings, std::move(results));
    EXPECT_EQ(merged.best, expected.best);
    EXPECT_EQ(scoredForms(merged), scoredForms(expected));
    for (std::size_t t = 0; t < merged.trees.size() && t < expected.trees.size(); ++t) {
      EXPECT_EQ(merged.trees[t].nodes, expected.trees[t].nodes) << "tree " << t;
      EXPECT_EQ(merged.trees[t].children, expected.trees[t].children) << "tree " << t;
    }

    ASSERT_FALSE(g.boundsUp.empty());
    for (std::size_t k = 1; k < g.boundsUp.size(); ++k) EXPECT_LT(g.boundsUp[k], g.boundsUp[k - 1]);
    EXPECT_EQ(g.boundsUp.back(), expected.best);
    stopCleanly(worker);
  }
}

// A bound message from the parent lowers the bound of the units that come
// after it: told (wrongly) that a tree scores one less than the best, the
// worker keeps no tree of any unit, and tells of no better score.
TEST_F(ExactWorkerTest, BoundFromTheParentPrunesTheUnitsAfterIt) {
  const Problem p(3, simulatedAlignment(10, 100, 4402), 0);
  const ExactResult expected = brenvik::exactSearch(p.settings);
  ASSERT_GT(expected.best, 0);
  const std::vector<ExactUnit> units = brenvik::expandUnits(p.settings, 12);
  ExactWorkerSession worker(kWorker);
  ASSERT_TRUE(worker.spawned()) << worker.problem();
  worker.sendProblem(p.message);
  worker.sendBound({p.message.id, expected.best - 1});
  for (std::size_t u = 0; u < units.size(); ++u) {
    worker.sendUnit(order(static_cast<int>(u), p.message.id, units[u]));
  }
  Gathered g;
  gather(worker, p, units.size(), g);
  ASSERT_EQ(g.faults, std::vector<std::string>{});
  for (const auto &[id, result] : g.answers) {
    EXPECT_TRUE(result.kept.empty()) << "unit " << id;
    EXPECT_EQ(result.best, -1) << "unit " << id;
  }
  EXPECT_EQ(g.boundsUp, std::vector<int>{});
  stopCleanly(worker);
}

// While one long unit runs (the whole search of 15 rows of little signal,
// about a million partial histories), the worker tells of the better scores
// it meets before the unit ends, and a bound message from the parent
// reaches the running search: it then prunes everything left and ends
// having explored far less than the same unit without it.
TEST_F(ExactWorkerTest, BoundsGoBothWaysWhileAUnitRuns) {
  const Problem p(1, brenvik::simulate::lowVariationAlignment(15, 40, 5, 31), 0);
  const UnitResult alone = brenvik::searchUnit(p.settings, ExactUnit{}, -1, nullptr);
  ASSERT_GT(alone.best, 0);
  ExactWorkerSession worker(kWorker);
  ASSERT_TRUE(worker.spawned()) << worker.problem();
  worker.sendProblem(p.message);
  worker.sendUnit(order(0, p.message.id, ExactUnit{}));
  const ExactReply first = worker.next(p.settings.nrows);
  ASSERT_EQ(first.tag, protocol::kExactBoundTag) << first.fault << first.text;
  EXPECT_GE(first.bound.score, alone.best);
  worker.sendBound({p.message.id, 0});
  ExactReply reply;
  do {
    reply = worker.next(p.settings.nrows);
  } while (reply.tag == protocol::kExactBoundTag);
  ASSERT_EQ(reply.tag, protocol::kExactAnswerTag) << reply.fault << reply.text;
  ASSERT_EQ(reply.fault, "");
  EXPECT_TRUE(reply.answer.result.finished);
  EXPECT_TRUE(reply.answer.result.kept.empty());  // no tree scores 0
  EXPECT_LT(reply.answer.result.explored, alone.explored / 2)
      << "the bound did not reach the running search";
  stopCleanly(worker);
}

// The stop message ends the worker at once, also in the middle of a unit
// far too large to finish, and it leaves the virtual machine cleanly.
TEST_F(ExactWorkerTest, StopMessageEndsTheWorker) {
  const Problem idle(0, simulatedAlignment(6, 20, 4404), 0);
  const Problem huge(1, brenvik::simulate::lowVariationAlignment(30, 40, 5, 4405), 0);
  for (const Problem *p : {&idle, &huge}) {
    SCOPED_TRACE(std::to_string(p->settings.nrows) + " rows");
    ExactWorkerSession worker(kWorker);
    ASSERT_TRUE(worker.spawned()) << worker.problem();
    worker.sendProblem(p->message);
    if (p == &huge) {
      worker.sendUnit(order(0, p->message.id, ExactUnit{}));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    stopCleanly(worker);
  }
}

// The worker never outlives its parent: a parent task that spawns it, sees
// it serve and ends leaves it alone, and it ends too.
TEST_F(ExactWorkerTest, EndsWhenItsParentEnds) {
  ASSERT_GT(brenvik::test::parentTid(), 0);
  const std::string command = std::string(BRENVIK_ORPHANER_PATH) + " " + kWorker;
  FILE *orphaner = popen(command.c_str(), "r");
  ASSERT_NE(orphaner, nullptr);
  unsigned named = 0;
  const bool read = std::fscanf(orphaner, "%x", &named) == 1;
  const int status = pclose(orphaner);
  ASSERT_TRUE(read && status == 0) << "the parent task failed (status " << status << ")";
  const int tid = static_cast<int>(named);
  bool ended = false;
  for (int k = 0; k < 300 && !ended; ++k) {
    ended = pvm_pstat(tid) != PvmOk;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended) << "the worker t" << std::hex << tid << " outlived its parent";
  if (!ended) pvm_kill(tid);
}

// The exact farm's bookkeeping, without a daemon: units waiting in order,
// held by workers with deadlines, answered once whatever happens.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "driver/alignment_input/bootstrap_random.h"
#include "driver/execution/pvm/unit_ledger.h"

using brenvik::driver::bootstrapGenerator;
using brenvik::driver::UnitLedger;
using Units = std::vector<std::size_t>;

namespace {

UnitLedger::Clock::time_point at(int seconds) {
  return UnitLedger::Clock::time_point{} + std::chrono::seconds(seconds);
}

}  // namespace

TEST(UnitLedger, UnitsGoOutInOrderAndTheFirstAnswerAloneCounts) {
  UnitLedger ledger;
  EXPECT_TRUE(ledger.done());  // nothing to do yet
  EXPECT_EQ(ledger.add(3), 0u);
  EXPECT_EQ(ledger.add(2), 3u);  // a later search's units come after
  EXPECT_EQ(ledger.take(7, at(10)), 0u);
  EXPECT_EQ(ledger.take(7, at(10)), 1u);
  EXPECT_EQ(ledger.take(8, at(10)), 2u);
  EXPECT_EQ(ledger.held(7), (Units{0, 1}));
  EXPECT_EQ(ledger.load(7), 2u);
  EXPECT_EQ(ledger.waiting(), 2u);
  EXPECT_TRUE(ledger.answer(1, 7));
  EXPECT_FALSE(ledger.answer(1, 7));   // the same answer again
  EXPECT_FALSE(ledger.answer(99, 7));  // no such unit
  EXPECT_EQ(ledger.held(7), (Units{0}));
  EXPECT_EQ(ledger.answered(), 1u);
  for (std::size_t u : {ledger.take(8, at(10)), ledger.take(9, at(10))}) {
    EXPECT_TRUE(ledger.answer(u, u == 3 ? 8 : 9));
  }
  EXPECT_FALSE(ledger.hasWaiting());
  EXPECT_THROW(ledger.take(9, at(10)), std::logic_error);
  EXPECT_TRUE(ledger.answer(0, 7));
  EXPECT_FALSE(ledger.done());
  EXPECT_TRUE(ledger.answer(2, 8));
  EXPECT_TRUE(ledger.done());
  EXPECT_EQ(ledger.footprint(), 5u);  // one record per unit, nothing held or waiting
}

TEST(UnitLedger, ALostWorkersUnansweredUnitsGoBackToTheFrontUnlessHeldElsewhere) {
  UnitLedger ledger;
  ledger.add(6);
  for (int k = 0; k < 3; ++k) ledger.take(1, at(10));  // 0 1 2
  ledger.take(2, at(10));                              // 3
  ledger.share(1, 2, at(20));                          // 1 is held by both
  EXPECT_TRUE(ledger.answer(0, 1));
  const UnitLedger::Loss loss = ledger.lose(1);
  EXPECT_EQ(loss.unanswered, 2u);
  EXPECT_EQ(loss.requeued, 1u);  // 2 alone: 1 is still held by worker 2
  EXPECT_EQ(loss.first, 1u);     // the one it had begun is charged
  EXPECT_EQ(loss.losses, 1);
  EXPECT_EQ(ledger.load(1), 0u);
  EXPECT_EQ(ledger.take(3, at(10)), 2u);  // back before 4 and 5
  // Worker 2 answers 3 and begins 1: lost, 1 is charged a second time.
  EXPECT_TRUE(ledger.answer(3, 2));
  const UnitLedger::Loss again = ledger.lose(2);
  EXPECT_EQ(again.first, 1u);
  EXPECT_EQ(again.losses, 2);
  EXPECT_EQ(again.requeued, 1u);
  EXPECT_EQ(ledger.take(3, at(10)), 1u);
  EXPECT_EQ(ledger.take(3, at(10)), 4u);
  // A worker holding nothing unanswered loses nothing.
  ledger.take(4, at(10));
  EXPECT_TRUE(ledger.answer(5, 4));
  EXPECT_EQ(ledger.lose(4).losses, 0);
  EXPECT_EQ(ledger.lose(42).requeued, 0u);
}

TEST(UnitLedger, AUnitPastItsDeadlineIsSharedAndTheLateAnswerIsDropped) {
  UnitLedger ledger;
  ledger.add(3);
  ledger.take(1, at(10));                      // 0
  ledger.take(1, at(10));                      // 1, behind 0
  ledger.take(2, at(10));                      // 2
  EXPECT_EQ(ledger.expired(at(10)), Units{});  // not past yet
  EXPECT_EQ(ledger.expired(at(11)), (Units{0, 1, 2}));
  ledger.share(0, 2, at(30));
  EXPECT_THROW(ledger.share(0, 2, at(30)), std::logic_error);  // holds it already
  EXPECT_EQ(ledger.expired(at(11)), (Units{1, 2}));            // 0 has a fresh holder
  EXPECT_EQ(ledger.expired(at(31)), (Units{0, 1, 2}));
  EXPECT_TRUE(ledger.answer(2, 2));
  // Worker 2 begins 0: its deadline now runs from then.
  ledger.renew(2, at(40));
  EXPECT_EQ(ledger.expired(at(31)), (Units{1}));
  EXPECT_TRUE(ledger.answer(0, 2));  // the shared copy answers first
  EXPECT_THROW(ledger.share(0, 3, at(50)), std::logic_error);
  EXPECT_EQ(ledger.load(1), 2u);  // worker 1 still works through 0 before 1
  EXPECT_FALSE(ledger.answer(0, 1));
  // Worker 1 has begun 1: renewing its first unit moves that deadline alone.
  ledger.renew(1, at(60));
  EXPECT_EQ(ledger.expired(at(59)), Units{});
  EXPECT_TRUE(ledger.answer(1, 1));
  EXPECT_TRUE(ledger.done());
  EXPECT_EQ(ledger.expired(at(100)), Units{});
}

// Random runs of takes, shares, answers (some late), renewals and losses
// over 10,000 units: every unit is answered, the first answer of each alone
// counts, and the records kept never exceed one per unit plus what the
// workers hold and wait for.
TEST(UnitLedger, EveryUnitIsAnsweredOnceAndTheRecordsStayFlat) {
  for (std::uint64_t seed = 0; seed < 4; ++seed) {
    auto gen = bootstrapGenerator(seed, 3);
    const std::size_t count = 10000;
    UnitLedger ledger;
    ledger.add(count / 2);
    std::vector<int> firsts(count, 0);
    std::vector<int> live;
    int nextWorker = 1;
    int now = 0;
    long steps = 0;
    while (!ledger.done() || ledger.units() < count) {
      ASSERT_LT(++steps, 1000000) << "seed " << seed;
      ++now;
      if (ledger.done()) ledger.add(count - ledger.units());  // the second stage
      const std::size_t held = [&] {
        std::size_t n = 0;
        for (int w : live) n += ledger.load(w);
        return n;
      }();
      ASSERT_EQ(ledger.footprint(), ledger.units() + ledger.waiting() + held);
      ASSERT_LE(held, 3 * live.size());
      if (live.size() < 4) {
        live.push_back(nextWorker++);
        continue;
      }
      const int w = live[gen.below(static_cast<std::uint32_t>(live.size()))];
      const std::uint32_t roll = gen.below(100);
      if (roll < 2) {  // lost
        ledger.lose(w);
        live.erase(std::find(live.begin(), live.end(), w));
      } else if (roll < 10) {  // past its deadline: shared with a worker new to it
        for (std::size_t u : ledger.expired(at(now))) {
          for (int other : live) {
            if (ledger.load(other) < 3 && !ledger.holds(other, u)) {
              ledger.share(u, other, at(now + 5));
              break;
            }
          }
        }
      } else if (ledger.load(w) < 2 && ledger.hasWaiting()) {
        ledger.take(w, at(now + 5));
      } else if (ledger.load(w) > 0) {
        const std::size_t u = ledger.held(w).front();
        const bool answeredBefore = ledger.isAnswered(u);
        const bool first = ledger.answer(u, w);
        ASSERT_EQ(first, !answeredBefore);
        firsts[u] += first ? 1 : 0;
        ledger.renew(w, at(now + 5));
      }
    }
    EXPECT_EQ(std::count(firsts.begin(), firsts.end(), 1), static_cast<long>(count));
    EXPECT_LE(ledger.footprint(), count + 3 * live.size());
  }
}

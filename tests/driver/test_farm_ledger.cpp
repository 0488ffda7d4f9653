// The PVM farm's bookkeeping, without a daemon: which replicates wait, which
// worker holds which, which are answered.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/bootstrap.h"
#include "driver/alignment_input/bootstrap_random.h"
#include "driver/execution/pvm/work_ledger.h"

using brenvik::driver::bootstrapGenerator;
using brenvik::driver::chooseBatch;
using brenvik::driver::FarmLedger;

TEST(FarmLedger, BatchesComeFromTheFrontAndAreAnsweredInOrder) {
  FarmLedger ledger(5);
  EXPECT_EQ(ledger.assign(10, 2), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(ledger.assign(11, 2), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(ledger.assign(12, 2), (std::vector<std::size_t>{4}));
  EXPECT_FALSE(ledger.hasWaiting());
  std::size_t pos = 99;
  ASSERT_TRUE(ledger.answer(11, pos));
  EXPECT_EQ(pos, 2u);
  EXPECT_TRUE(ledger.holds(11));
  ASSERT_TRUE(ledger.answer(11, pos));
  EXPECT_EQ(pos, 3u);
  EXPECT_FALSE(ledger.holds(11));
  EXPECT_FALSE(ledger.answer(11, pos));  // a third answer belongs to nothing
  EXPECT_FALSE(ledger.answer(13, pos));  // nor does one from an unknown worker
  EXPECT_FALSE(ledger.done());
  EXPECT_THROW(ledger.assign(10, 1), std::logic_error);  // one batch in a worker's life
}

TEST(FarmLedger, ALostWorkerGivesItsUnansweredReplicatesBackFirst) {
  FarmLedger ledger(7);
  ledger.assign(1, 3);  // 0 1 2
  ledger.assign(2, 3);  // 3 4 5
  std::size_t pos = 0;
  ASSERT_TRUE(ledger.answer(1, pos));
  const FarmLedger::Loss loss = ledger.lose(1);
  EXPECT_EQ(loss.requeued, 2u);
  EXPECT_EQ(loss.first, 1u);
  EXPECT_EQ(loss.losses, 1);
  EXPECT_FALSE(ledger.holds(1));
  EXPECT_FALSE(ledger.answer(1, pos));
  // The lost ones come before replicate 6, in their order.
  EXPECT_EQ(ledger.assign(3, 10), (std::vector<std::size_t>{1, 2, 6}));
  // Lost again: the same replicate is charged a second time.
  EXPECT_EQ(ledger.lose(3).losses, 2);
  EXPECT_EQ(ledger.assign(4, 1), (std::vector<std::size_t>{1}));
  EXPECT_EQ(ledger.lose(4).losses, 3);
  // A worker that answered everything loses nothing.
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(ledger.answer(2, pos));
  const FarmLedger::Loss none = ledger.lose(2);
  EXPECT_EQ(none.requeued, 0u);
}

// Random runs of assignments, answers and losses: every replicate is
// answered exactly once, whatever happens to the workers.
TEST(FarmLedger, EveryReplicateIsAnsweredExactlyOnce) {
  for (std::uint64_t seed = 0; seed < 50; ++seed) {
    auto gen = bootstrapGenerator(seed, 0);
    const std::size_t count = 1 + gen.below(40);
    FarmLedger ledger(count);
    std::map<std::size_t, int> answers;
    std::vector<int> live;
    int nextWorker = 1;
    int steps = 0;
    while (!ledger.done()) {
      ASSERT_LT(++steps, 100000) << "seed " << seed;
      if (live.size() < 3 && ledger.hasWaiting()) {
        const int w = nextWorker++;
        ASSERT_FALSE(ledger.assign(w, 1 + gen.below(4)).empty());
        live.push_back(w);
        continue;
      }
      ASSERT_FALSE(live.empty()) << "seed " << seed << ": replicates wait but no worker holds any";
      const std::size_t k = gen.below(static_cast<std::uint32_t>(live.size()));
      const int w = live[k];
      if (gen.below(5) == 0) {
        ledger.lose(w);
      } else {
        std::size_t pos = 0;
        ASSERT_TRUE(ledger.answer(w, pos));
        ++answers[pos];
        if (ledger.holds(w)) continue;
        ledger.release(w);
      }
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
    }
    ASSERT_EQ(answers.size(), count) << "seed " << seed;
    for (const auto &[pos, n] : answers) EXPECT_EQ(n, 1) << "seed " << seed << " replicate " << pos;
  }
}

TEST(FarmLedger, BatchSizes) {
  struct Case {
    std::size_t replicates;
    int workers;
    int requested;
    int batch;
  };
  const std::vector<Case> cases = {
      {100, 2, 0, 4},                               // many per worker: the largest default batch
      {8, 2, 0, 1},                                 // 4 per worker: batches of one
      {9, 2, 0, 2},                                 // 5 per worker
      {24, 2, 0, 3},                                // 12 per worker
      {1, 8, 0, 1},   {0, 2, 0, 1}, {10, 0, 0, 3},  // no worker count: as if one
      {100, 2, 7, 7},                               // asked for
  };
  for (const Case &c : cases) {
    EXPECT_EQ(chooseBatch(c.replicates, c.workers, c.requested), c.batch)
        << c.replicates << " replicates, " << c.workers << " workers, " << c.requested << " asked";
  }
}

// The limits of the passes that prove the bound first (PassSchedule), run
// against searches whose work grows exponentially with the limit, as the
// passes measure it on real families: the passes end below the best score,
// cost a small share of the search pruned at the best score that follows,
// and, with a deadline, hand over to it only when it is predicted to end in
// time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engines/exact/passes.h"

namespace {

using brenvik::PassSchedule;
using Clock = PassSchedule::Clock;

// A search whose partial histories explored at limit L are
// exp(growth * (L - floor)).
struct Model {
  int floor, best;
  double growth;
  double work(int limit) const { return std::exp(growth * (limit - floor)); }
};

struct Passes {
  std::vector<int> limits;
  double work = 0;  // of all the passes
};

// Runs the schedule on the model: each pass explores work(limit), taking
// `secondsPerHistory` for each (the schedule's time left is the clock's).
Passes run(const Model &m, Clock::time_point deadline, double secondsPerHistory = 0) {
  PassSchedule schedule(m.floor, m.best, 0, deadline);
  Passes p;
  while (schedule.passNext() && p.limits.size() < 1000) {
    const int limit = schedule.limit();
    p.limits.push_back(limit);
    const double own = m.work(limit);
    p.work += own;
    schedule.passEnded(static_cast<long long>(own), own * secondsPerHistory, false);
  }
  return p;
}

// Growths per unit of limit as measured: 28 copies about ln 4 / 115, 20
// copies steeper; low-signal rows steeper still.
TEST(PassSchedule, PassesStayBelowTheBestAndCostLittleOfTheSearchAfterThem) {
  const Model models[] = {
      {3777, 5274, std::log(4.0) / 115},  // 28 copies: about 4x per 115
      {3192, 4180, 0.02},
      {600, 840, 0.08},
      {2000, 2400, 0.05},
  };
  for (const Model &m : models) {
    SCOPED_TRACE(m.growth);
    const Passes p = run(m, Clock::time_point::max());
    ASSERT_FALSE(p.limits.empty());
    ASSERT_LT(p.limits.size(), 1000u);
    for (std::size_t k = 0; k < p.limits.size(); ++k) {
      EXPECT_LT(p.limits[k], m.best);
      if (k > 0) {
        EXPECT_GT(p.limits[k], p.limits[k - 1]);
      }
    }
    // The search pruned at the best score that follows explores
    // work(best); the passes add at most a few percent to it.
    const double final = m.work(m.best);
    EXPECT_LT(p.work, 0.03 * final) << p.work << " against " << final;
    // And they go far enough that the last proves most of the gap: within
    // what 256 times its work would reach.
    EXPECT_GE(p.limits.back(), m.best - std::log(256.0) / m.growth - 2);
  }
}

// With a deadline that the search pruned at the best score is predicted to
// miss, the passes go on raising the bound up to the best score instead of
// handing over to it; without one, the same search hands over early.
TEST(PassSchedule, WithADeadlineTheSearchAfterThePassesMustBePredictedToEndInTime) {
  const Model m{100, 200, 0.1};  // the search at the best: e^10 partial histories
  const double secondsPerHistory = 1.0;
  const Passes untimed = run(m, Clock::time_point::max(), secondsPerHistory);
  const Passes timed = run(m, Clock::now() + std::chrono::seconds(3600), secondsPerHistory);
  ASSERT_FALSE(untimed.limits.empty());
  EXPECT_LT(untimed.limits.back(), m.best - 10);
  ASSERT_FALSE(timed.limits.empty());
  EXPECT_EQ(timed.limits.back(), m.best - 1);
  for (int limit : timed.limits) EXPECT_LT(limit, m.best);
}

}  // namespace

// The exact search's passes of rising limits (deepen): the same trees and
// counts as the search without them, whatever bound it starts from; a lower
// bound that is proven at every moment and rises pass by pass; a search cut
// short in a pass has a higher bound than one without passes, and a
// checkpoint of it is taken up to the trees of a search never cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/exact_alignment.h"
#include "common/simulated_alignment.h"
#include "engines/exact/exact.h"

namespace {

using brenvik::ExactCheckpoint;
using brenvik::ExactResult;
using brenvik::simulate::lowVariationAlignment;
using brenvik::simulate::simulatedAlignment;
using brenvik::test::ExactAlignment;

// What two searches must give alike: the trees kept (score and form), the
// counts and the support tallies.
struct Answer {
  int best;
  std::vector<std::pair<int, std::string>> trees;
  long long bestTrees, nearTrees;
  std::map<std::uint64_t, long long> clades, roots;
  bool operator==(const Answer &) const = default;
};

Answer answerOf(const ExactResult &r) {
  Answer a{r.best, {}, r.bestTrees, r.nearTrees, r.clades, r.roots};
  for (const auto &t : r.trees) a.trees.emplace_back(t.score, t.form);
  return a;
}

// The lower bounds reported while a search goes (progress reports and
// checkpoints, one at every look the threads take), and the checkpoints.
struct Reports {
  std::mutex lock;
  std::vector<int> bounds;
  std::vector<ExactCheckpoint> checkpoints;
};

// Reports into `out`; the search is stopped (`stop`) once a checkpoint counts
// `stopAt` partial histories or more (0: never).
void report(brenvik::ExactSettings &s, Reports &out, std::atomic<bool> &stop,
            long long stopAt = 0) {
  s.stop = &stop;
  s.progress = [&out](long long, int, int lowerBound) {
    std::lock_guard<std::mutex> g(out.lock);
    out.bounds.push_back(lowerBound);
  };
  s.checkpointEvery = std::chrono::milliseconds(0);
  s.checkpoint = [&out, &stop, stopAt](const ExactCheckpoint &c) {
    std::lock_guard<std::mutex> g(out.lock);
    out.bounds.push_back(c.lowerBound);
    out.checkpoints.push_back(c);
    if (stopAt > 0 && c.explored >= stopAt) stop = true;
  };
}

// Alignments whose searches take some ten thousand partial histories:
// few bases (many ties, little signal), and copies simulated along a history.
std::vector<std::pair<std::string, std::vector<std::string>>> cases() {
  return {{"few bases", lowVariationAlignment(12, 60, 5, 31)},
          {"simulated", simulatedAlignment(15, 300, 5, {0.12, 0.1})}};
}

TEST(ExactDeepening, GivesTheTreesAndCountsOfTheSearchWithoutPasses) {
  struct Case {
    std::string name;
    std::vector<std::string> rows;
    bool everySetting;
  };
  std::vector<Case> all;
  for (auto &[name, rows] : cases()) all.push_back({name, rows, false});
  // Passes of this one are too small to measure their growth: their limits
  // close in on the best score known one by one, the last just below it, or
  // at the best when the start is above it (with trees within the margin
  // above that limit).
  all.push_back({"small", lowVariationAlignment(10, 30, 5, 7), true});
  for (const auto &[name, rows, everySetting] : all) {
    ExactAlignment s(rows);
    const int optimum = s.run().best;
    // Started from the best score (the heuristic's as a rule), from above it
    // (a pass then meets better trees: at its very limit, it may have pruned
    // trees within the margin) and from the greedy tree alone; with a margin,
    // a cap, threads.
    std::vector<std::tuple<int, int, long long, int>> settings = {
        {optimum, 0, 0, 1}, {optimum + 3, 1, 3, 2}, {-1, 0, 0, 2}};
    if (everySetting) settings.insert(settings.end(), {{optimum, 2, 0, 2}, {optimum + 1, 1, 0, 1}});
    for (const auto &[start, margin, cap, threads] : settings) {
      SCOPED_TRACE(name + ", start " + std::to_string(start) + ", margin " +
                   std::to_string(margin) + ", cap " + std::to_string(cap) + ", " +
                   std::to_string(threads) + " threads");
      ExactAlignment plain(rows);
      plain.settings.initialBound = start;
      plain.settings.keepWithin = margin;
      plain.settings.maxTrees = cap;
      plain.settings.threads = threads;
      ExactAlignment deepened(rows);
      deepened.settings.initialBound = start;
      deepened.settings.keepWithin = margin;
      deepened.settings.maxTrees = cap;
      deepened.settings.threads = threads;
      deepened.settings.deepen = true;
      Reports seen;
      std::atomic<bool> stop{false};
      report(deepened.settings, seen, stop);
      const ExactResult r = deepened.run();
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(answerOf(r), answerOf(plain.run()));
      EXPECT_EQ(r.lowerBound, optimum);
      // Proven at every moment: never above the optimum, never falling.
      ASSERT_FALSE(seen.bounds.empty());
      for (std::size_t k = 0; k < seen.bounds.size(); ++k) {
        EXPECT_LE(seen.bounds[k], optimum) << k;
        EXPECT_GE(seen.bounds[k], k > 0 ? seen.bounds[k - 1] : 0) << k;
      }
    }
  }
}

// Stopped after a quarter of the work of the search without passes, the
// search with them has proven a bound closer to the optimum: the limit of the
// last pass it ended, where the other's bound is the lowest figure of its
// work left.
TEST(ExactDeepening, ProvesMoreThanTheSearchWithoutPassesOnTheSameWork) {
  for (const auto &[name, rows] : cases()) {
    SCOPED_TRACE(name);
    ExactAlignment s(rows);
    s.settings.initialBound = s.run().best;
    const ExactResult whole = s.run();
    std::vector<int> bounds;
    for (const bool deepen : {false, true}) {
      ExactAlignment cut(rows);
      cut.settings.initialBound = whole.best;
      cut.settings.deepen = deepen;
      Reports seen;
      std::atomic<bool> stop{false};
      report(cut.settings, seen, stop, whole.explored / 4);
      const ExactResult r = cut.run();
      ASSERT_FALSE(r.finished) << deepen;
      EXPECT_LE(r.lowerBound, whole.best) << deepen;
      bounds.push_back(r.lowerBound);
    }
    EXPECT_GT(bounds[1], bounds[0]);
  }
}

// Cut short in a pass, once the bound has risen since the first checkpoint:
// the search gives that bound, proven; its checkpoint holds nothing done (a
// pass's units are not done for a higher limit) and the bound. Taken up, the
// search ends with the trees of one never cut, and reports no bound below the
// checkpoint's. From the greedy tree alone, far above the best, the passes go
// on up to the best score; in one unit, so that the threads look at the
// search (every thousand partial histories of a unit) in every pass but the
// smallest.
TEST(ExactDeepening, ACheckpointTakenInAPassHoldsItsBound) {
  {
    const std::vector<std::string> rows = lowVariationAlignment(13, 60, 5, 31);
    ExactAlignment s(rows);
    s.settings.keepWithin = 1;
    const ExactResult whole = s.run();
    ExactAlignment cut(rows);
    cut.settings.keepWithin = 1;
    cut.settings.units = 1;
    cut.settings.deepen = true;
    Reports seen;
    std::atomic<bool> stop{false};
    report(cut.settings, seen, stop);
    auto checkpoint = std::move(cut.settings.checkpoint);
    int first = -1;
    cut.settings.checkpoint = [&](const ExactCheckpoint &c) {
      checkpoint(c);
      if (first < 0) first = c.lowerBound;
      if (c.lowerBound > first) stop = true;
    };
    const ExactResult r = cut.run();
    ASSERT_FALSE(r.finished);
    EXPECT_GT(r.lowerBound, first);
    EXPECT_LE(r.lowerBound, whole.best);
    const ExactCheckpoint last = seen.checkpoints.back();
    EXPECT_TRUE(last.done.empty());
    EXPECT_TRUE(last.left.empty());
    EXPECT_EQ(last.lowerBound, r.lowerBound);

    ExactAlignment again(rows);
    again.settings.keepWithin = 1;
    again.settings.units = 1;
    again.settings.deepen = true;
    again.settings.resumeFrom = &last;
    Reports resumed;
    std::atomic<bool> never{false};
    report(again.settings, resumed, never);
    const ExactResult done = again.run();
    ASSERT_TRUE(done.finished);
    EXPECT_EQ(answerOf(done), answerOf(whole));
    ASSERT_FALSE(resumed.bounds.empty());
    EXPECT_GE(*std::min_element(resumed.bounds.begin(), resumed.bounds.end()), last.lowerBound);
  }
}

}  // namespace

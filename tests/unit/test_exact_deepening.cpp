// The exact search's passes of rising limits (deepen): the same trees and
// counts as the search without them, whatever bound it starts from; a lower
// bound that is proven at every moment and rises pass by pass; a search cut
// short in a pass has a higher bound than one without passes, and a
// checkpoint of it is taken up to the trees of a search never cut.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/exact_alignment.h"
#include "common/exact_reports.h"
#include "common/simulated_alignment.h"
#include "engines/exact/exact.h"

namespace {

using brenvik::ExactCheckpoint;
using brenvik::ExactResult;
using brenvik::simulate::lowVariationAlignment;
using brenvik::simulate::simulatedAlignment;
using brenvik::test::ExactAlignment;
using brenvik::test::sample;
using brenvik::test::Sampled;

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

// Sets the settings' reports to fill `out` (as sample does), and stops the
// search (`stop`) once a checkpoint counts `stopAt` partial histories or
// more (0: never).
void sampleAndStop(brenvik::ExactSettings &s, Sampled &out, std::atomic<bool> &stop,
                   long long stopAt = 0) {
  sample(s, out);
  s.stop = &stop;
  s.checkpoint = [checkpoint = std::move(s.checkpoint), &stop, stopAt](const ExactCheckpoint &c) {
    checkpoint(c);
    if (stopAt > 0 && c.explored >= stopAt) stop = true;
  };
}

// Every bound reported, of either kind, at most the optimum and never below
// the one reported before it; and there was one.
void expectProven(const Sampled &seen, int optimum) {
  ASSERT_FALSE(seen.progress.empty() && seen.checkpoints.empty());
  for (const std::vector<int> *bounds : {&seen.progress, &seen.checkpoints}) {
    for (std::size_t k = 0; k < bounds->size(); ++k) {
      EXPECT_LE((*bounds)[k], optimum) << k;
      EXPECT_GE((*bounds)[k], k > 0 ? (*bounds)[k - 1] : 0) << k;
    }
  }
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
      Sampled seen;
      sample(deepened.settings, seen);
      const ExactResult r = deepened.run();
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(answerOf(r), answerOf(plain.run()));
      EXPECT_EQ(r.lowerBound, optimum);
      // Proven at every moment: never above the optimum, never falling.
      expectProven(seen, optimum);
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
      Sampled seen;
      std::atomic<bool> stop{false};
      sampleAndStop(cut.settings, seen, stop, whole.explored / 4);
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
// on up to the best score; in four units, big enough that the threads look
// at the search (every thousand partial histories of a unit) in every pass
// but the smallest, and after some units of a pass are done.
TEST(ExactDeepening, ACheckpointTakenInAPassHoldsItsBound) {
  const std::vector<std::string> rows = lowVariationAlignment(13, 60, 5, 31);
  ExactAlignment s(rows);
  s.settings.keepWithin = 1;
  const ExactResult whole = s.run();
  ExactAlignment cut(rows);
  cut.settings.keepWithin = 1;
  cut.settings.units = 4;
  cut.settings.deepen = true;
  Sampled seen;
  sample(cut.settings, seen);
  std::atomic<bool> stop{false};
  cut.settings.stop = &stop;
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
  for (const ExactCheckpoint &c : seen.taken) EXPECT_TRUE(c.done.empty());
  const ExactCheckpoint last = seen.taken.back();
  EXPECT_TRUE(last.left.empty());
  EXPECT_EQ(last.lowerBound, r.lowerBound);

  ExactAlignment again(rows);
  again.settings.keepWithin = 1;
  again.settings.units = 4;
  again.settings.deepen = true;
  again.settings.resumeFrom = &last;
  Sampled resumed;
  sample(again.settings, resumed);
  const ExactResult done = again.run();
  ASSERT_TRUE(done.finished);
  EXPECT_EQ(answerOf(done), answerOf(whole));
  expectProven(resumed, whole.best);
  for (const std::vector<int> *bounds : {&resumed.progress, &resumed.checkpoints}) {
    for (const int b : *bounds) EXPECT_GE(b, last.lowerBound);
  }
}

}  // namespace

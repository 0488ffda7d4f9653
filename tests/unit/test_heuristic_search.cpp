// The heuristic search against the exact search: the best score and only
// best trees on small simulated, low-signal and INDELible families; every
// tied tree when all trees tie; the same result for a seed whatever the
// thread count; stop and deadline; refusals; the edge sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/heuristic_fixtures.h"
#include "common/simulated_alignment.h"
#include "engines/exact/exact.h"
#include "engines/heuristic/heuristic.h"

namespace {

using brenvik::ExactMode;
using brenvik::HeuristicResult;
using brenvik::heuristicSearch;
using brenvik::simulate::lowVariationAlignment;
using brenvik::simulate::simulatedAlignment;
using brenvik::test::HeldAlignment;

struct Case {
  std::string name;
  std::vector<std::string> rows;
};

// Copies simulated along random histories, columns of few bases (many
// ties), random columns, and the INDELible families.
std::vector<Case> smallCases(unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<Case> out;
  for (int rows = 4; rows <= 10; ++rows) {
    const auto sub = static_cast<unsigned>(gen());
    out.push_back({"simulated " + std::to_string(rows),
                   simulatedAlignment(rows, 60 + static_cast<int>(gen() % 240), sub)});
  }
  for (int rows = 6; rows <= 9; ++rows) {
    const auto sub = static_cast<unsigned>(gen());
    out.push_back({"low variation " + std::to_string(rows),
                   lowVariationAlignment(rows, 6 + rows % 4, 2 + rows % 2, sub)});
  }
  out.push_back({"random 8", lowVariationAlignment(8, 40, 5, static_cast<unsigned>(gen()))});
  for (const std::string &family : brenvik::test::familyNames()) {
    out.push_back({family, brenvik::test::familyRows(family)});
  }
  return out;
}

// Every tree of the result is distinct, in the order of forms, scores the
// result's best by its record and by the tree module's Fitch scorer, and
// is one of `allowed` (the forms of trees known to be duplication trees).
void expectSound(const HeldAlignment &a, const HeuristicResult &r,
                 const std::set<std::string> &allowed) {
  ASSERT_GE(r.best, 0);
  ASSERT_FALSE(r.trees.empty());
  EXPECT_LE(static_cast<int>(r.trees.size()), a.heuristic.maxTrees);
  for (std::size_t i = 0; i < r.trees.size(); ++i) {
    const auto &t = r.trees[i];
    if (i > 0) {
      EXPECT_LT(r.trees[i - 1].form, t.form);
    }
    EXPECT_EQ(t.score, r.best) << t.form;
    EXPECT_EQ(a.fitchScore(t), r.best) << t.form;
    EXPECT_TRUE(allowed.count(t.form) == 1) << t.form;
  }
}

std::set<std::string> formsOf(const brenvik::ExactResult &r) {
  std::set<std::string> out;
  for (const auto &t : r.trees) out.insert(t.form);
  return out;
}

// Every duplication tree of the rows' count, by the exact search's
// enumeration with a margin that keeps them all.
std::set<std::string> everyTree(HeldAlignment &a) {
  a.exact.mode = ExactMode::Enumerate;
  a.exact.keepWithin = brenvik::kMaxKeepWithin;
  const auto all = brenvik::exactSearch(a.exact);
  a.exact.mode = ExactMode::Prune;
  a.exact.keepWithin = 0;
  return formsOf(all);
}

}  // namespace

TEST(HeuristicSearch, FindsTheExactBestScoreAndOnlyBestTrees) {
  const unsigned seed = 6607;
  std::size_t found = 0, tied = 0;
  for (const auto &[name, rows] : smallCases(seed)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + name);
    HeldAlignment a(rows);
    const auto exact = brenvik::exactSearch(a.exact);
    ASSERT_TRUE(exact.finished);
    a.heuristic.threads = 2;
    const HeuristicResult r = heuristicSearch(a.heuristic);
    EXPECT_EQ(r.best, exact.best);
    EXPECT_FALSE(r.cutShort);
    expectSound(a, r, formsOf(exact));
    found += r.trees.size();
    tied += exact.trees.size();
  }
  // How many of the tied best trees the widening reached (not required).
  RecordProperty("best_trees_found", std::to_string(found) + " of " + std::to_string(tied));
}

TEST(HeuristicSearch, FindsEveryTiedTreeUpToItsCap) {
  // Identical rows: every one of the 92 duplication trees of 6 copies scores
  // the same, and restricted prune and regraft joins them all.
  HeldAlignment a(std::vector<std::string>(6, "ACGTTGCA"));
  const std::set<std::string> every = everyTree(a);
  ASSERT_EQ(every.size(), 92u);
  for (const int cap : {1000, 92, 5, 1}) {
    SCOPED_TRACE(cap);
    a.heuristic.maxTrees = cap;
    const HeuristicResult r = heuristicSearch(a.heuristic);
    EXPECT_EQ(r.best, 0);
    EXPECT_EQ(r.trees.size(), std::min<std::size_t>(static_cast<std::size_t>(cap), every.size()));
    expectSound(a, r, every);
  }
}

TEST(HeuristicSearch, SameResultForASeedWhateverTheThreads) {
  HeldAlignment a(simulatedAlignment(24, 300, 4242));
  a.heuristic.seed = 77;
  a.heuristic.rounds = 4;
  a.heuristic.threads = 2;
  const HeuristicResult first = heuristicSearch(a.heuristic);
  ASSERT_FALSE(first.cutShort);
  for (const int threads : {2, 1, 3}) {
    SCOPED_TRACE(threads);
    a.heuristic.threads = threads;
    const HeuristicResult r = heuristicSearch(a.heuristic);
    EXPECT_EQ(r.best, first.best);
    EXPECT_EQ(r.roundsDone, first.roundsDone);
    EXPECT_EQ(r.treesScored, first.treesScored);
    ASSERT_EQ(r.trees.size(), first.trees.size());
    for (std::size_t i = 0; i < r.trees.size(); ++i)
      EXPECT_EQ(r.trees[i].form, first.trees[i].form);
  }
}

TEST(HeuristicSearch, StopsWhenAskedOrPastItsDeadline) {
  // Past the deadline from the start: the first construction's tree.
  {
    HeldAlignment a(simulatedAlignment(9, 200, 515));
    a.heuristic.deadline = std::chrono::steady_clock::now();
    const HeuristicResult r = heuristicSearch(a.heuristic);
    EXPECT_TRUE(r.cutShort);
    EXPECT_EQ(r.roundsDone, 0);
    expectSound(a, r, everyTree(a));
  }
  // Asked to stop at the first report.
  HeldAlignment a(simulatedAlignment(40, 600, 516));
  std::atomic<bool> stop{false};
  int reports = 0;
  long long scored = 0;
  a.heuristic.threads = 2;
  a.heuristic.rounds = 1000;
  a.heuristic.stop = &stop;
  a.heuristic.progress = [&](const brenvik::HeuristicProgress &p) {
    ++reports;
    EXPECT_EQ(p.rounds, 1000);
    EXPECT_GE(p.round, 0);
    EXPECT_LT(p.round, p.rounds);
    EXPECT_GE(p.treesScored, scored);
    scored = p.treesScored;
    stop = true;
  };
  const HeuristicResult r = heuristicSearch(a.heuristic);
  EXPECT_TRUE(r.cutShort);
  EXPECT_GE(reports, 1);
  EXPECT_LT(r.roundsDone, 1000);
  ASSERT_FALSE(r.trees.empty());
  for (const auto &t : r.trees) EXPECT_EQ(a.fitchScore(t), r.best);
}

TEST(HeuristicSearch, RefusesWhatItCannotServe) {
  struct Bad {
    const char *what;
    void (*spoil)(brenvik::HeuristicSettings &);
    const char *message;
  };
  const Bad bad[] = {
      {"one row", [](auto &s) { s.nrows = 1; }, "2 to 64 rows, not 1"},
      {"65 rows", [](auto &s) { s.nrows = 65; }, "2 to 64 rows, not 65"},
      {"no rows", [](auto &s) { s.rows = nullptr; }, "no rows"},
      {"columns", [](auto &s) { s.ncols = -1; }, "columns, not -1"},
      {"threads", [](auto &s) { s.threads = 0; }, "thread count"},
      {"rounds", [](auto &s) { s.rounds = -1; }, "rounds"},
      {"patience", [](auto &s) { s.patience = -2; }, "patience"},
      {"trees", [](auto &s) { s.maxTrees = 0; }, "at least one tree"},
  };
  for (const Bad &b : bad) {
    HeldAlignment a(std::vector<std::string>(3, "ACGT"));
    b.spoil(a.heuristic);
    try {
      heuristicSearch(a.heuristic);
      ADD_FAILURE() << b.what << " was accepted";
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
  HeldAlignment a({"ACGT", "AC-T", "ACNT"});
  try {
    heuristicSearch(a.heuristic);
    ADD_FAILURE() << "N was accepted";
  } catch (const std::invalid_argument &e) {
    EXPECT_STREQ(e.what(), "row 3, column 3: 'N' is not one of A C G T -");
  }
}

TEST(HeuristicSearch, ServesEverySizeItAccepts) {
  // Two and three copies, no column, and the row limit.
  for (const auto &rows :
       {std::vector<std::string>{"AC", "AG"}, std::vector<std::string>{"AAC", "CAG", "CTG"},
        std::vector<std::string>(5, "")}) {
    SCOPED_TRACE(rows.size());
    HeldAlignment a(rows);
    const HeuristicResult r = heuristicSearch(a.heuristic);
    EXPECT_EQ(r.best, brenvik::exactSearch(a.exact).best);
    expectSound(a, r, everyTree(a));
  }
  HeldAlignment a(simulatedAlignment(brenvik::kMaxExactRows, 120, 64));
  a.heuristic.rounds = 1;
  a.heuristic.patience = 1;
  const HeuristicResult r = heuristicSearch(a.heuristic);
  ASSERT_FALSE(r.trees.empty());
  for (const auto &t : r.trees) EXPECT_EQ(a.fitchScore(t), r.best);
}

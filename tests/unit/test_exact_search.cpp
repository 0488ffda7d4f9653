// The exact search against the exhaustive search and against every tree
// scored one by one: best score, best trees, trees within a margin, the count
// of trees of the enumeration, the admissibility of the bound, and the same
// answer for every thread count and every split into units.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/exact_alignment.h"
#include "common/exact_reports.h"
#include "common/simulated_alignment.h"
#include "common/tree_fixtures.h"
#include "engines/exact/exact.h"
#include "tree/model/canonical.h"
#include "tree/search/engine.h"
#include "tree/tree.h"

namespace {

using brenvik::ExactMode;
using brenvik::ExactResult;
using brenvik::ExactUnit;
using brenvik::FitchPath;
using brenvik::Reduction;
using brenvik::simulate::lowVariationAlignment;
using brenvik::simulate::simulatedAlignment;
using brenvik::test::ExactAlignment;
using brenvik::test::OwnedTree;
using brenvik::test::sample;
using brenvik::test::Sampled;

using ScoredForms = std::vector<std::pair<int, std::string>>;

ScoredForms scoredForms(const ExactResult &r) {
  ScoredForms out;
  for (const auto &t : r.trees) out.emplace_back(t.score, t.form);
  return out;
}

// The best score and the sorted forms of the best trees of the exhaustive
// search.
std::pair<int, std::vector<std::string>> exhaustiveBest(const std::vector<std::string> &rows) {
  const int n = static_cast<int>(rows.size());
  std::vector<const char *> ptrs;
  for (const auto &r : rows) ptrs.push_back(r.c_str());
  std::vector<suffixtree_ptr> stores(static_cast<std::size_t>(n) + 1, nullptr);
  for (int L = 1; L <= n; ++L) stores[static_cast<std::size_t>(L)] = allocSuffixTree(L);
  long long counter = 0;
  brenvik::SearchSettings s;
  s.rows = ptrs.data();
  s.nrows = n;
  s.ncols = static_cast<int>(rows[0].size());
  s.stores = stores.data();
  s.counter = &counter;
  OwnedTree start(allocTree(n));
  initTree(start.get(), n);
  int best = 2147483647;
  std::vector<std::string> forms;
  {
    brenvik::TreeSearch search(s);
    search.run(start.get(), n, best);
    for (std::size_t k = 0; k < search.bestCount(); ++k) {
      forms.push_back(brenvik::parenthesisedForm(n, search.bestNodes(k), search.bestChildren(k)));
    }
  }
  for (int L = 1; L <= n; ++L) {
    destroySuffixTree(stores[static_cast<std::size_t>(L)]);
    std::free(stores[static_cast<std::size_t>(L)]);
  }
  std::sort(forms.begin(), forms.end());
  return {best, forms};
}

// Every duplication tree of the rows' count (2 or more) with its score, grown forwards by
// duplication events with the tree module and told apart by their forms.
std::map<std::string, int> everyTreeScore(const std::vector<std::string> &rows) {
  const int n = static_cast<int>(rows.size());
  std::vector<const char *> ptrs;
  for (const auto &r : rows) ptrs.push_back(r.c_str());
  brenvik::FitchScorer scorer(ptrs.data(), n, static_cast<int>(rows[0].size()));
  std::vector<std::map<std::string, OwnedTree>> byLeaves(static_cast<std::size_t>(n) + 1);
  OwnedTree start(allocTree(n));
  initTree(start.get(), n);
  byLeaves[2].emplace(brenvik::test::formOf(start.get()), std::move(start));  // two leaves
  for (int L = 2; L < n; ++L) {
    for (auto &[form, t] : byLeaves[static_cast<std::size_t>(L)]) {
      for (int i = 0; i < L; ++i) {
        for (int j = i; j < L && L + j - i + 1 <= n; ++j) {
          OwnedTree grown(getCopyOfTree(t.get()));
          duplicateByUneqRecomb(grown.get(), i, j);
          std::string f = brenvik::test::formOf(grown.get());
          byLeaves[static_cast<std::size_t>(grown->numleaves)].emplace(std::move(f),
                                                                       std::move(grown));
        }
      }
    }
  }
  std::map<std::string, int> out;
  for (auto &[form, t] : byLeaves[static_cast<std::size_t>(n)]) out[form] = scorer.score(t.get());
  return out;
}

ScoredForms withinMargin(const std::map<std::string, int> &all, int margin) {
  int best = 2147483647;
  for (const auto &[form, score] : all) best = std::min(best, score);
  ScoredForms out;
  for (const auto &[form, score] : all) {
    if (score <= best + margin) out.emplace_back(score, form);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Alignments of the differential tests: few bases (many ties), random
// columns, and copies simulated along random histories.
std::vector<std::pair<std::string, std::vector<std::string>>> differentialCases(unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (int trial = 0; trial < 30; ++trial) {
    const int rows = 2 + trial % 8;  // 2 to 9 rows
    const auto sub = static_cast<unsigned>(gen());
    if (trial % 3 == 0) {
      out.emplace_back("low variation",
                       lowVariationAlignment(rows, 1 + static_cast<int>(gen() % 12), 2, sub));
    } else if (trial % 3 == 1) {
      out.emplace_back("random", lowVariationAlignment(rows, static_cast<int>(gen() % 40), 5, sub));
    } else {
      out.emplace_back("simulated",
                       simulatedAlignment(rows, 50 + static_cast<int>(gen() % 300), sub));
    }
  }
  out.emplace_back("simulated 11", simulatedAlignment(11, 400, seed + 1));
  out.emplace_back("low variation 10", lowVariationAlignment(10, 6, 3, seed + 2));
  return out;
}

const long long kTreeCounts[] = {1, 1, 2, 6, 22, 92, 420, 2042, 10404, 54954, 298648, 1660714};

}  // namespace

TEST(ExactSearch, EnumeratesEveryTreeOnce) {
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    // Up to 9 rows every tree scores 0 and is kept; beyond, the columns tell
    // trees apart and only the count is checked.
    ExactAlignment s(n <= 9 ? std::vector<std::string>(static_cast<std::size_t>(n), "AC")
                            : lowVariationAlignment(n, 8, 4, 100u + static_cast<unsigned>(n)));
    s.settings.mode = ExactMode::Enumerate;
    const ExactResult r = s.run();
    EXPECT_EQ(r.completeTrees, kTreeCounts[n - 1]);
    EXPECT_TRUE(r.finished);
    if (n > 9) continue;
    EXPECT_EQ(r.best, 0);
    ASSERT_EQ(static_cast<long long>(r.trees.size()), kTreeCounts[n - 1]);
    std::set<std::string> forms;
    for (const auto &t : r.trees) forms.insert(t.form);
    EXPECT_EQ(static_cast<long long>(forms.size()), kTreeCounts[n - 1]);  // each tree once
    if (n >= 2 && n <= 7) {
      std::set<std::string> grown;
      for (const auto &[form, score] : everyTreeScore(s.rows())) grown.insert(form);
      EXPECT_EQ(forms, grown);
    }
  }
}

TEST(ExactSearch, BestTreesMatchTheExhaustiveSearch) {
  const unsigned seed = 5517;
  for (const auto &[kind, rows] : differentialCases(seed)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + kind + ", " + std::to_string(rows.size()) +
                 " rows x " + std::to_string(rows[0].size()));
    const auto [best, forms] = exhaustiveBest(rows);
    ExactAlignment s(rows);
    for (const ExactMode mode : {ExactMode::Prune, ExactMode::Enumerate}) {
      if (mode == ExactMode::Enumerate && rows.size() > 9) continue;
      s.settings.mode = mode;
      const ExactResult r = s.run();
      EXPECT_EQ(r.best, best);
      std::vector<std::string> got;
      for (const auto &t : r.trees) {
        EXPECT_EQ(t.score, best);
        got.push_back(t.form);
      }
      EXPECT_EQ(got, forms);  // sorted by form, as the exhaustive forms are
    }
  }
}

TEST(ExactSearch, KeepsEveryTreeWithinTheMargin) {
  const unsigned seed = 8123;
  std::mt19937 gen(seed);
  for (int trial = 0; trial < 12; ++trial) {
    const int rows = 3 + trial % 5;  // 3 to 7 rows
    const auto sub = static_cast<unsigned>(gen());
    const auto r = trial % 2 == 0 ? lowVariationAlignment(rows, 10, 3, sub)
                                  : simulatedAlignment(rows, 40, sub);
    const int margin = trial % 4;
    SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial));
    const ScoredForms expected = withinMargin(everyTreeScore(r), margin);
    ExactAlignment s(r);
    s.settings.keepWithin = margin;
    // Every kernel: the AVX-512 and AVX2 ones where the processor has them
    // (else the widest below), the portable one everywhere.
    for (const auto &[mode, path] : {std::pair{ExactMode::Prune, FitchPath::Avx512},
                                     std::pair{ExactMode::Prune, FitchPath::Avx2},
                                     std::pair{ExactMode::Enumerate, FitchPath::Avx2},
                                     std::pair{ExactMode::Prune, FitchPath::Portable},
                                     std::pair{ExactMode::Enumerate, FitchPath::Portable}}) {
      SCOPED_TRACE(path == FitchPath::Avx512 ? "AVX-512 kernels"
                   : path == FitchPath::Avx2 ? "AVX2 kernels"
                                             : "portable kernels");
      s.settings.mode = mode;
      s.settings.path = path;
      const ExactResult got = s.run();
      EXPECT_EQ(scoredForms(got), expected);
      for (const auto &t : got.trees) {
        // The slots follow the tree record: parents and children agree, the
        // internal slots come in pre-order.
        std::vector<int> nodes = t.nodes, children = t.children;
        brenvik::renumberPreorder(rows, nodes.data(), children.data());
        EXPECT_EQ(nodes, t.nodes);
        EXPECT_EQ(children, t.children);
        for (int v = 0; v < 2 * rows - 1; ++v) {
          for (int c = 0; c < 2 && v < rows - 1; ++c) EXPECT_EQ(t.nodes[t.children[2 * v + c]], v);
        }
      }
    }
  }
}

TEST(ExactSearch, BoundNeverExceedsWhatIsLeft) {
  const unsigned seed = 4409;
  std::mt19937 gen(seed);
  int positive = 0;
  for (int trial = 0; trial < 12; ++trial) {
    const int rows = 5 + trial % 4;
    const auto sub = static_cast<unsigned>(gen());
    // Random columns, simulated copies, and columns of two bases (with gaps
    // in one trial of two): many column pairs in conflict for the pair term.
    const int kind = trial % 3;
    ExactAlignment s(kind == 0   ? lowVariationAlignment(rows, 30, 5, sub)
                     : kind == 1 ? simulatedAlignment(rows, 200, sub)
                                 : lowVariationAlignment(rows, 20, 2 + trial % 2, sub));
    s.settings.path = trial % 3 == 0   ? FitchPath::Avx512
                      : trial % 3 == 1 ? FitchPath::Avx2
                                       : FitchPath::Portable;
    // States of the pruning search (its columns paired for the pair term)
    // at every depth, the units of a split into many pieces; what is below
    // each found by scoring every tree.
    brenvik::ExactSettings pruning = s.settings;
    pruning.mode = ExactMode::Prune;
    s.settings.mode = ExactMode::Enumerate;
    for (const ExactUnit &unit : brenvik::expandUnits(pruning, 60)) {
      const auto state = brenvik::unitState(pruning, unit);
      const auto below = brenvik::searchUnit(s.settings, unit, -1, nullptr);
      ASSERT_GE(below.best, 0);
      EXPECT_LE(unit.figure, below.best);
      EXPECT_LE(state.score + state.lowerBound, below.best)
          << "seed " << seed << " trial " << trial << " unit of " << unit.reductions.size()
          << " reductions";
      if (state.lowerBound > 0) ++positive;
    }
  }
  EXPECT_GT(positive, 0);  // the bound is not trivially zero
}

// A candidate's bound is the whole bound of the state it makes, the pair
// term included, for results of 8 nodes or more (smaller ones do without
// the term): a unit's figure, made from its candidate's bound, is at least
// its state's bound. Columns of two bases give many pairs in conflict.
TEST(ExactSearch, ACandidatesBoundIsTheBoundOfItsResult) {
  int checked = 0;
  for (const unsigned sub : {11u, 12u, 13u}) {
    ExactAlignment s(lowVariationAlignment(13, 40, 2 + static_cast<int>(sub % 2), sub));
    for (const FitchPath path : {FitchPath::Avx512, FitchPath::Avx2, FitchPath::Portable}) {
      s.settings.path = path;
      for (const ExactUnit &unit : brenvik::expandUnits(s.settings, 200)) {
        const auto state = brenvik::unitState(s.settings, unit);
        if (state.nodes < 8) continue;
        ++checked;
        EXPECT_GE(unit.figure, state.score + state.lowerBound)
            << "seed " << sub << ", unit of " << unit.reductions.size() << " reductions";
      }
    }
  }
  EXPECT_GT(checked, 100);
}

// The pair term of the bound on states whose figures are known. Over the
// graph of the combinations of bases that rows of one base in both columns
// show, a pair of columns needs a change more than its per-column bounds for
// each independent cycle (edges - bases + parts), pairs taken without
// sharing a column; none for a combination seen only in a row whose set
// holds two bases (a gap), where a tree does reach the per-column bound.
TEST(ExactSearch, ThePairTermCountsColumnPairsInConflict) {
  struct Case {
    const char *name;
    std::vector<std::string> rows;
    int rootBound;  // per-column bounds plus the pair term
  };
  const Case cases[] = {
      {"two columns of two bases", {"AA", "AC", "CA", "CC"}, 3},
      {"other bases in each", {"AG", "AT", "CG", "CT"}, 3},
      {"and a row of gaps", {"AA", "AC", "--", "CA", "CC"}, 3},
      {"a combination only with a gap", {"AA", "AC", "CA", "C-"}, 2},
      {"a cycle and a part apart", {"AA", "AC", "CA", "CC", "GG"}, 5},
      {"a cycle of six", {"AA", "AC", "CC", "CG", "GG", "GA"}, 5},
      {"all nine combinations of three bases",
       {"AA", "AC", "AG", "CA", "CC", "CG", "GA", "GC", "GG"},
       8},
      {"two pairs", {"AAAA", "ACAC", "CACA", "CCCC"}, 6},
      {"no conflict", {"AA", "AA", "CC", "CC"}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<std::string, int> all = everyTreeScore(c.rows);
    int best = 2147483647;
    for (const auto &[form, score] : all) best = std::min(best, score);
    ExactAlignment s(c.rows);
    for (const FitchPath path : {FitchPath::Avx512, FitchPath::Avx2, FitchPath::Portable}) {
      s.settings.path = path;
      const auto root = brenvik::unitState(s.settings, ExactUnit{});
      EXPECT_EQ(root.lowerBound, c.rootBound);
      EXPECT_LE(root.lowerBound, best);
      EXPECT_EQ(s.run().best, best);
    }
  }
}

// States of many nodes may be dropped for a state met before with the same
// other nodes and a lower score (state_table.h): against every tree scored,
// the pruning search keeps the same trees within the margin and counts the
// same. Rows of few bases give many trees within a margin: in the first
// alignment, dropping a state whose newest node holds bases the other's
// lacks loses trees; in the second, forgetting the margin does.
TEST(ExactSearch, DroppingStatesThatOthersMakeNeedlessLosesNoTree) {
  struct Case {
    std::vector<std::string> rows;
    int margin;
  };
  const Case cases[] = {{lowVariationAlignment(13, 60, 4, 3), 2},
                        {lowVariationAlignment(13, 30, 3, 11), 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE("margin " + std::to_string(c.margin));
    ExactAlignment s(c.rows);
    s.settings.keepWithin = c.margin;
    s.settings.mode = ExactMode::Enumerate;
    const ExactResult every = s.run();
    s.settings.mode = ExactMode::Prune;
    const ExactResult pruned = s.run();
    ASSERT_GT(every.trees.size(), 100u);
    EXPECT_EQ(scoredForms(pruned), scoredForms(every));
    EXPECT_EQ(pruned.bestTrees, every.bestTrees);
    EXPECT_EQ(pruned.nearTrees, every.nearTrees);
    EXPECT_EQ(pruned.clades, every.clades);
    EXPECT_EQ(pruned.roots, every.roots);
  }
}

TEST(ExactSearch, ThreadsAndUnitsGiveTheSameTrees) {
  const unsigned seed = 3301;
  for (const auto &rows :
       {simulatedAlignment(10, 300, seed), lowVariationAlignment(9, 7, 3, seed)}) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(rows.size()) + " rows");
    ExactAlignment s(rows);
    s.settings.keepWithin = 1;
    const ExactResult one = s.run();
    ASSERT_TRUE(one.finished);
    ASSERT_FALSE(one.trees.empty());
    for (const int threads : {2, 4}) {
      s.settings.threads = threads;
      const ExactResult r = s.run();
      EXPECT_EQ(r.best, one.best) << threads;
      EXPECT_EQ(scoredForms(r), scoredForms(one)) << threads;
    }
    // Every tree scored, on 4 threads: units differ in size, so idle threads
    // are given the untried reductions of busy ones (when the scheduler lets
    // both run at once: the count is reported, not required).
    s.settings.mode = ExactMode::Enumerate;
    const ExactResult shared = s.run();
    EXPECT_EQ(scoredForms(shared), scoredForms(one));
    EXPECT_EQ(shared.completeTrees, kTreeCounts[rows.size() - 1]);
    RecordProperty("units_handed_over_" + std::to_string(rows.size()),
                   std::to_string(shared.handedOver));
    s.settings.mode = ExactMode::Prune;
    s.settings.threads = 1;
    // Units sent as bytes, searched apart, merged.
    const auto units = brenvik::expandUnits(s.settings, 37);
    EXPECT_GE(units.size(), 37u);
    std::vector<brenvik::UnitResult> parts;
    for (const ExactUnit &u : units) {
      const auto bytes = brenvik::serializeUnit(u);
      const ExactUnit back = brenvik::parseUnit(bytes.data(), bytes.size(), s.settings.nrows);
      EXPECT_EQ(back.reductions, u.reductions);
      parts.push_back(brenvik::searchUnit(s.settings, back, -1, nullptr));
    }
    const ExactResult merged = brenvik::mergeUnits(s.settings, std::move(parts));
    EXPECT_EQ(scoredForms(merged), scoredForms(one));
    // A bound given from outside: the true best, or one too low.
    for (const int bound : {one.best, one.best - 1}) {
      s.settings.initialBound = bound;
      EXPECT_EQ(scoredForms(s.run()), scoredForms(one)) << "bound " << bound;
    }
  }
}

// The clades (rows below each node but the root) and the root's first child
// of each tree, counted over the trees of one score: what a capped search
// tallies, worked out here from the trees' arrays.
std::pair<std::map<std::uint64_t, long long>, std::map<std::uint64_t, long long>> cladeCounts(
    const ExactResult &r, int score, int nrows) {
  std::map<std::uint64_t, long long> clades, roots;
  for (const auto &t : r.trees) {
    if (t.score != score) continue;
    std::vector<std::uint64_t> below(t.nodes.size(), 0);
    for (int p = 0; p < nrows; ++p) {
      for (int v = nrows - 1 + p; v >= 0; v = t.nodes[static_cast<std::size_t>(v)]) {
        below[static_cast<std::size_t>(v)] |= std::uint64_t{1} << p;
      }
    }
    for (int v = 1; v < nrows - 1; ++v) ++clades[below[static_cast<std::size_t>(v)]];
    ++roots[below[static_cast<std::size_t>(t.children[0])]];
  }
  return {clades, roots};
}

// A cap keeps the first trees of each list (the best ones, and those above
// them within the margin) on every thread count, and counts every tree: the
// uncapped search's count, and the clades its trees hold. Identical rows
// tie every tree (the count is known); a low-variation alignment has ties
// both at the best score and above it.
TEST(ExactSearch, ACappedListKeepsTheFirstTreesAndCountsEveryOne) {
  const std::vector<std::string> identical(8, "ACGTTGCA");
  for (const auto &rows : {identical, lowVariationAlignment(9, 7, 3, 3301)}) {
    const int n = static_cast<int>(rows.size());
    SCOPED_TRACE(std::to_string(n) + " rows");
    ExactAlignment s(rows);
    s.settings.keepWithin = 1;
    const ExactResult all = s.run();
    ASSERT_TRUE(all.finished);
    const ScoredForms forms = scoredForms(all);
    const auto above = std::find_if(forms.begin(), forms.end(),
                                    [&](const auto &f) { return f.first != all.best; });
    const long long best = above - forms.begin();
    const long long near = forms.end() - above;
    if (n == 8) {
      EXPECT_EQ(best, kTreeCounts[n - 1]);
    }
    EXPECT_EQ(all.bestTrees, best);
    EXPECT_EQ(all.nearTrees, near);
    const auto [clades, roots] = cladeCounts(all, all.best, n);
    EXPECT_EQ(all.clades, clades);
    EXPECT_EQ(all.roots, roots);
    const long long cap = 5;
    ASSERT_GT(best, cap);
    ScoredForms first(forms.begin(), forms.begin() + cap);
    first.insert(first.end(), above, above + std::min(near, cap));
    for (const int threads : {1, 3}) {
      s.settings.threads = threads;
      s.settings.maxTrees = cap;
      const ExactResult capped = s.run();
      EXPECT_EQ(scoredForms(capped), first) << threads;
      EXPECT_EQ(capped.bestTrees, best) << threads;
      EXPECT_EQ(capped.nearTrees, near) << threads;
      EXPECT_EQ(capped.clades, clades) << threads;
      EXPECT_EQ(capped.roots, roots) << threads;
    }
  }
}

// A search cut short, by its stop flag or its deadline, still answers: the
// best trees met (at worst the greedy tree it starts from), not finished,
// with a lower bound that no tree beats.
TEST(ExactSearch, ACutShortSearchGivesItsBestTreesAndABound) {
  ExactAlignment s(lowVariationAlignment(24, 40, 5, 77));  // far too many histories to finish
  s.settings.threads = 2;
  s.settings.keepWithin = 2;
  auto checkCut = [](const ExactResult &r) {
    EXPECT_FALSE(r.finished);
    ASSERT_FALSE(r.trees.empty());
    EXPECT_EQ(r.trees.front().score, r.best);
    EXPECT_GE(r.lowerBound, 0);
    EXPECT_LE(r.lowerBound, r.best);
    for (const auto &t : r.trees) EXPECT_LE(t.score, r.best + 2);
  };
  // Stopped at the first report.
  std::atomic<bool> stop{false};
  int reports = 0;
  s.settings.stop = &stop;
  s.settings.progress = [&](long long explored, int best, int lowerBound) {
    ++reports;
    EXPECT_GE(explored, 0);
    EXPECT_GE(best, lowerBound);
    stop = true;
  };
  checkCut(s.run());
  EXPECT_GE(reports, 1);
  // A deadline already passed: the tree it starts from.
  s.settings.stop = nullptr;
  s.settings.progress = nullptr;
  s.settings.deadline = std::chrono::steady_clock::now();
  checkCut(s.run());
}

// Started from a score some tree reaches (the heuristic's), the search
// reports that score as its best until it meets a lower one, not the worse
// greedy tree it keeps in case it is stopped at once.
TEST(ExactSearch, ItsReportsStartFromTheScoreItWasGiven) {
  for (const auto &rows :
       {lowVariationAlignment(13, 40, 5, 31), lowVariationAlignment(14, 40, 5, 7)}) {
    ExactAlignment s(rows);
    const int optimum = s.run().best;
    s.settings.deadline = std::chrono::steady_clock::now();
    ASSERT_GT(s.run().best, optimum) << "the greedy tree is the best one";
    s.settings.deadline = std::chrono::steady_clock::time_point::max();
    s.settings.initialBound = optimum;
    std::vector<int> bests;
    s.settings.progress = [&bests](long long, int best, int) { bests.push_back(best); };
    EXPECT_EQ(s.run().best, optimum);
    ASSERT_FALSE(bests.empty());
    for (const int best : bests) EXPECT_EQ(best, optimum);
  }
}

TEST(ExactSearch, RefusesWhatItCannotRead) {
  ExactAlignment s({"ACGT", "AC-T", "ACNT"});
  try {
    s.run();
    FAIL() << "accepted N";
  } catch (const std::invalid_argument &e) {
    EXPECT_NE(std::string(e.what()).find("row 3, column 3: 'N'"), std::string::npos) << e.what();
  }
  for (const int rows : {0, 65}) {
    ExactAlignment big(std::vector<std::string>(static_cast<std::size_t>(rows), "A"));
    EXPECT_THROW(big.run(), std::invalid_argument) << rows;
  }
  // Units: wrong length, a block outside the nodes, a history that is not
  // the canonical one of its tree (the block left of a newer node).
  const std::vector<std::vector<std::uint8_t>> bad = {
      {}, {2, 0, 1}, {1, 3, 1}, {1, 0, 0}, {2, 2, 1, 0, 1}};
  for (const auto &bytes : bad) {
    EXPECT_THROW(brenvik::parseUnit(bytes.data(), bytes.size(), 4), std::invalid_argument)
        << bytes.size();
  }
  const std::vector<std::uint8_t> good = {2, 0, 1, 1, 1};
  EXPECT_EQ(brenvik::parseUnit(good.data(), good.size(), 4).reductions.size(), 2u);
}

TEST(Canonical, HistoriesMakeTreesInTheRecordsConvention) {
  // ((0,2),(1,3)) over four copies: leaves in slots 3..6.
  const auto t = brenvik::treeOfHistory(4, {Reduction{0, 2}, Reduction{0, 1}});
  EXPECT_EQ(t.form, "((3,5),(4,6))");
  EXPECT_EQ(t.nodes, (std::vector<int>{-1, 0, 0, 1, 2, 1, 2}));
  // A tree grown by duplication events, renumbered: same form, slots in
  // pre-order.
  OwnedTree g(allocTree(5));
  initTree(g.get(), 5);
  duplicateByUneqRecomb(g.get(), 1, 1);
  duplicateByUneqRecomb(g.get(), 0, 1);
  const std::string form = brenvik::test::formOf(g.get());
  std::vector<int> nodes(g->nodes, g->nodes + 9), children(g->children[0], g->children[0] + 18);
  brenvik::renumberPreorder(5, nodes.data(), children.data());
  EXPECT_EQ(brenvik::parenthesisedForm(5, nodes.data(), children.data()), form);
  for (int v = 1; v < 4; ++v) EXPECT_LT(nodes[v], v);  // a parent comes before its children
}

namespace {

// Searches of a few hundred thousand partial histories: little signal.
std::vector<std::vector<std::string>> slowCases() {
  return {lowVariationAlignment(13, 40, 5, 31), lowVariationAlignment(13, 60, 5, 31)};
}

}  // namespace

// The proven lower bound: never above the optimum while the search goes,
// never falling, and equal to the best score at the end.
// Split into one unit, the bound is what each thread has left of it (and
// what it gave away); into the usual many, mostly the units queued.
TEST(ExactSearch, TheLowerBoundIsProvenAtEveryMoment) {
  for (const auto &rows : slowCases()) {
    for (const auto &[threads, units] :
         {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 0}, std::pair{2, 0}}) {
      SCOPED_TRACE(std::to_string(rows.size()) + " rows, " + std::to_string(threads) +
                   " threads, " + std::to_string(units) + " units");
      ExactAlignment s(rows);
      s.settings.threads = threads;
      s.settings.units = static_cast<std::size_t>(units);
      Sampled seen;
      sample(s.settings, seen);
      const ExactResult r = s.run();
      ASSERT_TRUE(r.finished);
      EXPECT_EQ(r.lowerBound, r.best);
      ASSERT_GT(seen.checkpoints.size(), 10u);
      for (const std::vector<int> *bounds : {&seen.progress, &seen.checkpoints}) {
        for (std::size_t k = 0; k < bounds->size(); ++k) {
          EXPECT_LE((*bounds)[k], r.best) << k;
          EXPECT_GE((*bounds)[k], k > 0 ? (*bounds)[k - 1] : 0) << k;
        }
      }
    }
  }
}

// A search stopped part way and taken up from its last checkpoint searches
// only what was left and ends with the trees of a search never stopped,
// whatever the thread counts of either.
TEST(ExactSearch, ASearchTakenUpFromItsCheckpointEndsAsOneNeverStopped) {
  for (const auto &rows : slowCases()) {
    ExactAlignment s(rows);
    s.settings.keepWithin = 1;
    const ExactResult whole = s.run();
    ASSERT_TRUE(whole.finished);
    for (const auto &[before, after] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 2}}) {
      SCOPED_TRACE(std::to_string(rows.size()) + " rows, threads " + std::to_string(before) +
                   " then " + std::to_string(after));
      std::atomic<bool> stop{false};
      Sampled seen;
      ExactAlignment cut(rows);
      cut.settings.keepWithin = 1;
      cut.settings.threads = before;
      // Few units, each big enough that the stop comes inside one.
      cut.settings.units = 12;
      cut.settings.stop = &stop;
      sample(cut.settings, seen);
      cut.settings.progress = nullptr;
      auto checkpoint = std::move(cut.settings.checkpoint);
      cut.settings.checkpoint = [&](const brenvik::ExactCheckpoint &c) {
        checkpoint(c);
        // Stopped once a few units are done.
        if (c.done.size() >= 3) stop = true;
      };
      const ExactResult stopped = cut.run();
      ASSERT_FALSE(stopped.finished);
      const brenvik::ExactCheckpoint last = seen.taken.back();
      EXPECT_GE(last.done.size(), 3u);
      // Cut inside units: what was left of them is taken up, not redone.
      EXPECT_FALSE(last.left.empty());
      EXPECT_LE(last.lowerBound, whole.best);
      EXPECT_EQ(last.explored, stopped.explored);

      ExactAlignment again(rows);
      again.settings.keepWithin = 1;
      again.settings.threads = after;
      again.settings.units = 12;
      again.settings.resumeFrom = &last;
      const ExactResult resumed = again.run();
      ASSERT_TRUE(resumed.finished);
      EXPECT_EQ(scoredForms(resumed), scoredForms(whole));
      EXPECT_EQ(resumed.lowerBound, whole.best);
      if (before == 1 && after == 1) {
        // The same order of work, less of it.
        EXPECT_LT(resumed.explored - last.explored, whole.explored);
      }
    }
  }
}

// A capped search taken up from its checkpoint counts every tree, those the
// stopped search met among them: when the checkpoint's lists hold every tree
// met (a cap above them), and when they may be cut (the search then starts
// again, the counts past the cut not being in the checkpoint).
TEST(ExactSearch, ACappedSearchTakenUpCountsTheTreesMetBeforeTheStop) {
  const std::vector<std::string> rows(10, "ACGTTGCA");
  ExactAlignment s(rows);
  const ExactResult all = s.run();
  const auto [clades, roots] = cladeCounts(all, all.best, 10);
  std::atomic<bool> stop{false};
  Sampled seen;
  ExactAlignment cut(rows);
  cut.settings.stop = &stop;
  cut.settings.threads = 2;  // two units begun when it stops
  sample(cut.settings, seen);
  cut.settings.progress = nullptr;
  auto checkpoint = std::move(cut.settings.checkpoint);
  cut.settings.checkpoint = [&](const brenvik::ExactCheckpoint &c) {
    checkpoint(c);
    if (c.kept.size() >= 100) stop = true;
  };
  ASSERT_FALSE(cut.run().finished);
  const brenvik::ExactCheckpoint last = seen.taken.back();
  const long long met = static_cast<long long>(last.kept.size());
  ASSERT_GE(met, 100);
  ASSERT_LT(met + 1, all.bestTrees);
  for (const long long cap : {met + 1, 5LL}) {
    SCOPED_TRACE("cap " + std::to_string(cap) + ", " + std::to_string(met) + " trees met");
    ExactAlignment again(rows);
    again.settings.maxTrees = cap;
    again.settings.resumeFrom = &last;
    const ExactResult resumed = again.run();
    ASSERT_TRUE(resumed.finished);
    EXPECT_EQ(resumed.bestTrees, all.bestTrees);
    EXPECT_EQ(resumed.clades, clades);
    EXPECT_EQ(resumed.roots, roots);
    EXPECT_EQ(static_cast<long long>(resumed.trees.size()), cap);
  }
}

// A checkpoint that does not belong to the search is refused, naming what
// does not fit: a done unit that is no unit of the split, a tree that scores
// otherwise on these rows, a history that is not a complete one.
TEST(ExactSearch, ACheckpointOfAnotherSearchIsRefused) {
  const std::vector<std::string> rows = simulatedAlignment(10, 300, 8);
  ExactAlignment s(rows);
  const ExactResult whole = s.run();
  ASSERT_FALSE(whole.trees.empty());
  brenvik::ExactCheckpoint fits;
  fits.best = whole.best;
  fits.lowerBound = whole.best;
  // The greedy tree's history is accepted; take the first kept one from a
  // checkpoint made at the deadline.
  std::vector<brenvik::ExactCheckpoint> made;
  s.settings.deadline = std::chrono::steady_clock::now();
  s.settings.checkpoint = [&](const brenvik::ExactCheckpoint &c) { made.push_back(c); };
  (void)s.run();
  ASSERT_EQ(made.size(), 1u);
  ASSERT_FALSE(made[0].kept.empty());
  s.settings.deadline = std::chrono::steady_clock::time_point::max();
  s.settings.checkpoint = nullptr;

  struct Case {
    const char *what;
    brenvik::ExactCheckpoint checkpoint;
    const char *message;
  };
  std::vector<Case> cases;
  brenvik::ExactCheckpoint foreignUnit = made[0];
  foreignUnit.done = {
      ExactUnit{std::vector<Reduction>(7, Reduction{0, 1})}};  // no split goes so deep
  cases.push_back({"a unit outside the split", foreignUnit,
                   "done unit 1 of the checkpoint is not a unit of this search"});
  brenvik::ExactCheckpoint wrongScore = made[0];
  wrongScore.kept[0].score += 1;
  cases.push_back({"a score of other rows", wrongScore, "tree 1 of the checkpoint scores"});
  brenvik::ExactCheckpoint partial = made[0];
  partial.kept[0].reductions.pop_back();
  cases.push_back({"a partial history", partial, "tree 1 of the checkpoint is not a complete"});
  // Parts left: below a unit the checkpoint has done, or past the nodes.
  const std::vector<ExactUnit> split =
      brenvik::expandUnits(s.settings, brenvik::splitUnits(s.settings.nrows));
  brenvik::ExactCheckpoint leftOfDone = made[0];
  leftOfDone.done = {split[0]};
  leftOfDone.left = {split[0]};
  leftOfDone.left[0].reductions.push_back(Reduction{0, 1});
  cases.push_back({"a part below a unit done", leftOfDone,
                   "part 1 left in the checkpoint lies below no unit of this search left to do"});
  brenvik::ExactCheckpoint pastTheNodes = made[0];
  pastTheNodes.left = {split[1]};
  pastTheNodes.left[0].reductions.push_back(Reduction{8, 4});
  cases.push_back(
      {"a part past the nodes", pastTheNodes, "part 1 left in the checkpoint: reduction"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    s.settings.resumeFrom = &c.checkpoint;
    try {
      s.run();
      ADD_FAILURE() << "taken up";
    } catch (const brenvik::CheckpointMismatch &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The checkpoint made at the deadline is taken up.
  s.settings.resumeFrom = &made[0];
  EXPECT_EQ(scoredForms(s.run()), scoredForms(whole));
}

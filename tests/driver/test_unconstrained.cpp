// The best unconstrained tree: the optimum of every small alignment (against
// every rooted tree scored column by column), no worse than PHYLIP's dnapars
// on simulated families, the tree it hands out matching its score, reproducible for a seed whatever
// the thread count, never above a start tree it is given, stopping when asked, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/simulated_alignment.h"
#include "driver/alignment_input/alignment.h"
#include "driver/tree_input/newick_reader.h"
#include "driver/trees/branch_lengths.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"
#include "engines/exact/exact.h"
#include "engines/unconstrained/unconstrained.h"
#include "history_fixtures.h"

namespace {

using brenvik::TreeArrays;
using brenvik::UnconstrainedResult;
using brenvik::UnconstrainedSettings;
using namespace brenvik::driver;

// The score of a complete tree, column by column (the driver's scorer, not
// the engine's planes).
int scoreOf(const TreeArrays &arrays, const std::vector<std::string> &rows) {
  const TreePtr t = treeFromArrays(arrays, static_cast<int>(rows.size()));
  const std::vector<int> changes = columnChanges(t.get(), rows);
  return std::accumulate(changes.begin(), changes.end(), 0);
}

UnconstrainedResult search(const std::vector<std::string> &rows, int threads = 1,
                           std::uint64_t seed = 1, const std::vector<TreeArrays> &startTrees = {}) {
  std::vector<const char *> raw;
  for (const std::string &r : rows) raw.push_back(r.c_str());
  UnconstrainedSettings s;
  s.rows = raw.data();
  s.nrows = static_cast<int>(rows.size());
  s.ncols = static_cast<int>(rows.front().size());
  s.threads = threads;
  s.seed = seed;
  s.startTrees = startTrees;
  if (!startTrees.empty()) s.starts = 0;
  return brenvik::unconstrainedSearch(s);
}

// The tree handed out: a complete tree, rooted on row 0's branch, of the
// score given.
void expectTreeOfScore(const UnconstrainedResult &r, const std::vector<std::string> &rows) {
  const int n = static_cast<int>(rows.size());
  ASSERT_EQ(treeArraysProblem(r.tree, n), "");
  EXPECT_EQ(r.tree.children[0], n - 1) << "the root's first child is row 0";
  EXPECT_EQ(scoreOf(r.tree, rows), r.best);
}

TEST(Unconstrained, FindsTheOptimumOfSmallAlignments) {
  // Random rows with gaps (seed 100 * n + k): little signal, many trees
  // close to the best, the hard case for a heuristic. The random starts find
  // the optimum. The rearrangements alone climb from the worst tree of all,
  // though not always to the optimum: TBR has local optima (seed 703 stops at
  // 70 against 67 with none of its 72 TBR neighbours better, as an
  // enumeration of all 945 trees of 7 rows shows).
  for (int n = 2; n <= 7; ++n) {
    const std::vector<TreeArrays> trees = history_fixtures::allBinaryTrees(n);
    std::size_t count = 1;
    for (int k = 3; k <= 2 * n - 3; k += 2) count *= static_cast<std::size_t>(k);
    ASSERT_EQ(trees.size(), count) << n << " leaves";
    for (int k = 0; k < 4; ++k) {
      const auto seed = static_cast<std::uint32_t>(100 * n + k);
      const std::vector<std::string> rows = brenvik::test::randomRows(n, 24, seed);
      int optimum = INT_MAX, worst = -1;
      const TreeArrays *worstTree = nullptr;
      for (const TreeArrays &t : trees) {
        const int score = scoreOf(t, rows);
        optimum = std::min(optimum, score);
        if (score > worst) worst = score, worstTree = &t;
      }
      SCOPED_TRACE("n = " + std::to_string(n) + ", seed " + std::to_string(seed));
      const UnconstrainedResult r = search(rows);
      EXPECT_EQ(r.best, optimum);
      expectTreeOfScore(r, rows);
      EXPECT_TRUE(r.finished);
      EXPECT_EQ(r.startsDone, brenvik::kDefaultUnconstrainedStarts);
      const UnconstrainedResult climbed = search(rows, 1, 1, {*worstTree});
      if (worst > optimum) {
        EXPECT_LT(climbed.best, worst);
        EXPECT_GT(climbed.improvements, 0);
      }
      if (n <= 4) {
        EXPECT_EQ(climbed.best, optimum) << "one move reaches every tree of 4 rows";
      }
      expectTreeOfScore(climbed, rows);
    }
  }
}

TEST(Unconstrained, NoWorseThanDnaparsOnSimulatedFamilies) {
  // Families of 12, 24 and 40 copies simulated by INDELible, and the trees
  // PHYLIP's dnapars finds for them (tests/data/driver/dnapars/make.sh, gaps
  // given to dnapars as any base). dnapars's trees, scored column by column,
  // cost the total it reports (the two count the same), and the search ends
  // no higher.
  const std::string dir = std::string(BRENVIK_DRIVER_TEST_DATA) + "/dnapars/";
  for (const char *family : {"family12", "family24", "family40"}) {
    SCOPED_TRACE(family);
    const Alignment al = readAlignment(dir + family + ".fasta", ReadOptions{});
    const int steps = std::stoi(brenvik::test::slurp(dir + family + ".dnapars.steps"));
    const std::vector<GivenTree> trees = readNewickTrees(dir + family + ".dnapars.nwk", al.names);
    ASSERT_FALSE(trees.empty());
    for (const GivenTree &t : trees) EXPECT_EQ(scoreOf(t.tree, al.rows), steps);
    const UnconstrainedResult r = search(al.rows, 2);
    EXPECT_LE(r.best, steps);
    expectTreeOfScore(r, al.rows);
  }
}

TEST(Unconstrained, CountsConstantColumnsAndScoresEveryEdgeSize) {
  // Columns that no tree changes (constant, or one base differing) are left
  // out of the planes and added back: 2 + 1 steps in every tree here. Over
  // 1, 255, 256 and 257 columns the score matches the driver's scorer.
  const std::vector<std::string> constant = {"AAAA", "AAAC", "AAGT", "AAAA"};
  EXPECT_EQ(search(constant).best, 3);
  for (int ncols : {1, 255, 256, 257}) {
    const std::vector<std::string> rows =
        brenvik::simulate::simulatedAlignment(20, ncols, static_cast<std::uint32_t>(ncols));
    const UnconstrainedResult r = search(rows, 2);
    SCOPED_TRACE(std::to_string(ncols) + " columns");
    expectTreeOfScore(r, rows);
  }
}

TEST(Unconstrained, SameResultForASeedWhateverTheThreads) {
  // 64 copies (the most an alignment has) simulated along a duplication
  // history (seed 7), shuffled so that the order carries nothing.
  std::vector<std::string> rows = brenvik::simulate::simulatedAlignment(64, 600, 7);
  std::mt19937 shuffle(7);
  std::shuffle(rows.begin(), rows.end(), shuffle);
  const UnconstrainedResult one = search(rows, 1, 99);
  const UnconstrainedResult two = search(rows, 2, 99);
  EXPECT_EQ(one.best, two.best);
  EXPECT_EQ(one.tree.nodes, two.tree.nodes);
  EXPECT_EQ(one.tree.children, two.tree.children);
  EXPECT_EQ(one.bestStart, two.bestStart);
  expectTreeOfScore(one, rows);
}

TEST(Unconstrained, NeverEndsAboveAStartTree) {
  // The best duplication tree of a family in chromosome order (exact
  // search), improved alone (no random start): no worse, and the search may
  // find a better tree that no tandem history makes.
  const std::vector<std::string> rows = brenvik::simulate::simulatedAlignment(14, 400, 3);
  std::vector<const char *> raw;
  for (const std::string &r : rows) raw.push_back(r.c_str());
  brenvik::ExactSettings exact;
  exact.rows = raw.data();
  exact.nrows = 14;
  exact.ncols = 400;
  const brenvik::ExactResult best = brenvik::exactSearch(exact);
  UnconstrainedSettings s;
  s.rows = raw.data();
  s.nrows = 14;
  s.ncols = 400;
  s.starts = 0;
  s.startTrees = {TreeArrays{best.trees.front().nodes, best.trees.front().children}};
  const UnconstrainedResult r = brenvik::unconstrainedSearch(s);
  EXPECT_LE(r.best, best.best);
  EXPECT_EQ(r.bestStart, 0);
  expectTreeOfScore(r, rows);
}

TEST(Unconstrained, StopsWhenAskedWithATreeInHand) {
  const std::vector<std::string> rows = brenvik::simulate::simulatedAlignment(30, 300, 5);
  std::vector<const char *> raw;
  for (const std::string &r : rows) raw.push_back(r.c_str());
  std::atomic<bool> stop{true};
  UnconstrainedSettings s;
  s.rows = raw.data();
  s.nrows = 30;
  s.ncols = 300;
  s.threads = 2;
  s.stop = &stop;
  const UnconstrainedResult stopped = brenvik::unconstrainedSearch(s);
  EXPECT_FALSE(stopped.finished);
  EXPECT_EQ(stopped.startsDone, 0);
  expectTreeOfScore(stopped, rows);

  s.stop = nullptr;
  s.deadline = std::chrono::steady_clock::now();
  const UnconstrainedResult late = brenvik::unconstrainedSearch(s);
  EXPECT_FALSE(late.finished);
  expectTreeOfScore(late, rows);
}

TEST(Unconstrained, RefusesSettingsOutOfRange) {
  const std::vector<std::string> rows(65, "ACGT");
  std::vector<const char *> raw;
  for (const std::string &r : rows) raw.push_back(r.c_str());
  const char *bad[] = {"ACGT", "ACNT", "ACGT"};
  struct Case {
    const char *what;
    std::function<void(UnconstrainedSettings &)> change;
    const char *message;
  };
  // (row 0, (row 1, row 2)): slots 0, 1 internal, 2 to 4 the rows.
  const TreeArrays threeLeaves = {{-1, 0, 0, 1, 1}, {2, 1, 3, 4, -1, -1, -1, -1, -1, -1}};
  const Case cases[] = {
      {"one row", [](UnconstrainedSettings &s) { s.nrows = 1; },
       "the unconstrained search serves alignments of 2 to 64 rows, not 1"},
      {"65 rows", [](UnconstrainedSettings &s) { s.nrows = 65; },
       "the unconstrained search serves alignments of 2 to 64 rows, not 65"},
      {"no thread", [](UnconstrainedSettings &s) { s.threads = 0; },
       "the thread count must be at least 1"},
      {"nothing to start from", [](UnconstrainedSettings &s) { s.starts = 0; },
       "the search needs a random start or a start tree"},
      {"an N", [&](UnconstrainedSettings &s) { s.rows = bad; },
       "row 2, column 3: 'N' is not one of A C G T -"},
      {"a start tree of other rows",
       [&](UnconstrainedSettings &s) { s.startTrees = {brenvik::test::pairsTree()}; },
       "a start tree has not the 5 slots of 3 rows"},
      {"a start tree whose root has one child",
       [&](UnconstrainedSettings &s) {
         TreeArrays t = threeLeaves;
         t.children[1] = 2;
         s.startTrees = {t};
       },
       "a start tree has slot 1 not among its parent's"},
  };
  for (const Case &c : cases) {
    UnconstrainedSettings s;
    s.rows = raw.data();
    s.nrows = 3;
    s.ncols = 4;
    c.change(s);
    try {
      brenvik::unconstrainedSearch(s);
      ADD_FAILURE() << c.what << ": searched";
    } catch (const std::invalid_argument &e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
  // The same three-leaf start tree, well formed, is taken.
  UnconstrainedSettings s;
  s.rows = raw.data();
  s.nrows = 3;
  s.ncols = 4;
  s.startTrees = {threeLeaves};
  EXPECT_EQ(brenvik::unconstrainedSearch(s).best, 0);
}

}  // namespace

// The model-fit test: Templeton's signed-rank test on hand-computed cases
// (exact and normal), its edge cases, and the whole question on families: a
// family in chromosome order fits the duplication model, the same family
// with its rows shuffled does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/simulated_alignment.h"
#include "driver/trees/branch_lengths.h"
#include "driver/trees/history.h"
#include "driver/trees/signed_rank_test.h"
#include "driver/trees/tree_records.h"
#include "engines/exact/exact.h"
#include "engines/unconstrained/unconstrained.h"

namespace {

using namespace brenvik::driver;

// Column changes with the differences d = {+1, +1, +2, -1, 0, +3}.
const std::vector<int> kTreeA = {3, 2, 4, 1, 5, 3};
const std::vector<int> kTreeB = {2, 1, 2, 2, 5, 0};

TEST(TempletonTest, ExactTailOfAHandComputedCase) {
  // d = +1 +1 +2 -1 0 +3. The zero is left out: n = 5. |d| = 1 1 2 1 3; the
  // three 1s share ranks 1..3 (2 each), 2 takes rank 4, 3 rank 5.
  // W+ = 2 + 2 + 4 + 5 = 13, W- = 2 (the -1). Doubled ranks 4 4 4 8 10 (sum
  // 30): W+ >= 13 means the negative columns' doubled ranks sum to <= 4: the
  // empty set or one of the three 4s, 4 of the 2^5 = 32 sign patterns:
  // p = 4/32 = 0.125.
  const SignedRankTest t = templetonTest(kTreeA, kTreeB);
  EXPECT_EQ(t.extraSteps, 6);
  EXPECT_EQ(t.differing, 5);
  EXPECT_DOUBLE_EQ(t.rankSumMore, 13);
  EXPECT_DOUBLE_EQ(t.rankSumLess, 2);
  EXPECT_TRUE(t.exact);
  EXPECT_DOUBLE_EQ(t.p, 0.125);
  // B against A: W+ = 2 (doubled 4). Only the pattern with no positive
  // column sums below it: p = 31/32.
  EXPECT_DOUBLE_EQ(templetonTest(kTreeB, kTreeA).p, 31.0 / 32.0);
}

TEST(TempletonTest, NormalTailOfTheSameCase) {
  // The approximation forced (exactUpTo = 0): mean n(n+1)/4 = 7.5; variance
  // 5*6*11/24 - (3^3 - 3)/48 = 13.75 - 0.5 = 13.25 (sd 3.640055);
  // z = (13 - 7.5 - 0.5) / 3.640055 = 1.373606; p = 1 - Phi(z) = 0.084782.
  const SignedRankTest t = templetonTest(kTreeA, kTreeB, 0);
  EXPECT_FALSE(t.exact);
  EXPECT_NEAR(t.p, 0.0847821, 1e-6);
}

TEST(TempletonTest, EdgeCases) {
  struct Case {
    const char *what;
    std::vector<int> a, b;
    int differing;
    double p;
  };
  const Case cases[] = {
      {"no columns", {}, {}, 0, 1.0},
      {"equal in every column", {1, 2, 0}, {1, 2, 0}, 0, 1.0},
      {"one column, A costs more", {2}, {1}, 1, 0.5},
      {"one column, A costs less", {1}, {2}, 1, 1.0},
      // Six columns all favouring B: only one of 64 patterns is as extreme.
      {"six columns all against A", {2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1}, 6, 1.0 / 64},
  };
  for (const Case &c : cases) {
    const SignedRankTest t = templetonTest(c.a, c.b);
    EXPECT_EQ(t.differing, c.differing) << c.what;
    EXPECT_DOUBLE_EQ(t.p, c.p) << c.what;
  }
  EXPECT_THROW(templetonTest({1, 2}, {1}), std::invalid_argument);
}

TEST(TempletonTest, ExactAndNormalAgreeAtTheLimit) {
  // 50 differing columns with heavy ties (|d| of 1 to 3), A costing more in
  // 30 of them (seed 5): at the switch from the exact count to the
  // approximation the two p-values are close.
  std::mt19937 rng(5);
  std::vector<int> a, b;
  for (int c = 0; c < 50; ++c) {
    const int size = 1 + static_cast<int>(rng() % 3);
    a.push_back(c < 30 ? size : 0);
    b.push_back(c < 30 ? 0 : size);
  }
  const SignedRankTest exact = templetonTest(a, b, 50);
  const SignedRankTest normal = templetonTest(a, b, 49);
  ASSERT_TRUE(exact.exact);
  ASSERT_FALSE(normal.exact);
  EXPECT_GT(exact.p, 0.01);
  EXPECT_NEAR(exact.p, normal.p, 0.01);
}

// The test as the driver will ask it: the best duplication tree of the rows
// in their order against the best unconstrained tree (started from it).
SignedRankTest duplicationModelTest(const std::vector<std::string> &rows) {
  std::vector<const char *> raw;
  for (const std::string &r : rows) raw.push_back(r.c_str());
  const int n = static_cast<int>(rows.size());
  brenvik::ExactSettings exact;
  exact.rows = raw.data();
  exact.nrows = n;
  exact.ncols = static_cast<int>(rows.front().size());
  exact.threads = 2;
  const brenvik::ExactResult found = brenvik::exactSearch(exact);
  const brenvik::ExactTree &dup = found.trees.front();
  const TreeArrays dupTree{dup.nodes, dup.children};
  brenvik::UnconstrainedSettings anyTree;
  anyTree.rows = raw.data();
  anyTree.nrows = n;
  anyTree.ncols = exact.ncols;
  anyTree.threads = 2;
  anyTree.startTrees = {dupTree};
  const brenvik::UnconstrainedResult best = brenvik::unconstrainedSearch(anyTree);
  EXPECT_TRUE(isDuplicationTree(dupTree, n));
  const TreePtr a = treeFromArrays(dupTree, n), b = treeFromArrays(best.tree, n);
  const SignedRankTest t =
      templetonTest(columnChanges(a.get(), rows), columnChanges(b.get(), rows));
  EXPECT_EQ(t.extraSteps, dup.score - best.best);
  return t;
}

TEST(TempletonTest, AFamilyInOrderFitsAndTheSameFamilyShuffledDoesNot) {
  // 14 copies, 1000 columns, simulated along a random tandem history (seed
  // 11): the best duplication tree is (nearly) the best of all trees.
  std::vector<std::string> rows = brenvik::simulate::simulatedAlignment(14, 1000, 11);
  const SignedRankTest inOrder = duplicationModelTest(rows);
  EXPECT_GE(inOrder.p, kSignificanceLevel) << inOrder.extraSteps << " extra steps";
  // The same rows in a shuffled order (seed 11): no duplication tree of that
  // order fits the history.
  std::mt19937 shuffle(11);
  std::shuffle(rows.begin(), rows.end(), shuffle);
  const SignedRankTest shuffled = duplicationModelTest(rows);
  EXPECT_LT(shuffled.p, kSignificanceLevel) << shuffled.extraSteps << " extra steps";
  EXPECT_GT(shuffled.extraSteps, inOrder.extraSteps);
}

}  // namespace

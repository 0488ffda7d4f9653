// The driver's one count of split support: masks that agree with the
// module's split codes wherever those serve and reach 64 leaves; shares that
// are exact fractions, whatever the order and the tie counts; and the percent
// that every file writes, rounded half up once from the exact value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/best_list.h"
#include "driver/execution/exact_runs.h"
#include "driver/results/results_file.h"
#include "driver/trees/clade_support.h"
#include "driver/trees/split_shares.h"
#include "driver/trees/support_percent.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"
#include "engines/exact/exact.h"
#include "tree/model/failure.h"
#include "tree/support/splits.h"
#include "tree/tree.h"
#include "tree/tree_arrays.h"

namespace {

using namespace brenvik::driver;
using brenvik::test::caterpillar;
using brenvik::test::crossTree;
using brenvik::test::grownTree;
using brenvik::test::ladderTree;
using brenvik::test::OwnedTree;
using brenvik::test::pairsTree;
using brenvik::test::result;

// ((3,(4,5)),6): the split {0,3}|{1,2}, the third tree of 4 rows beside
// pairsTree and crossTree.
TreeArrays middleTree() {
  return {{-1, 0, 1, 1, 2, 2, 0}, {1, 6, 3, 2, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1}};
}

// A duplication tree of n leaves grown by random tandem duplications.
OwnedTree randomTree(int n, std::mt19937 &random) {
  OwnedTree t(allocTree(n));
  initTree(t.get(), n);
  while (t->numleaves < n) {
    const int first = static_cast<int>(random() % static_cast<unsigned>(t->numleaves));
    const int room = std::min(t->numleaves - first, n - t->numleaves);
    const int last = first + static_cast<int>(random() % static_cast<unsigned>(room));
    duplicateByUneqRecomb(t.get(), first, last);
  }
  return t;
}

TEST(SplitMasks, AgreeWithTheModulesSplitCodes) {
  std::mt19937 random(20240611);  // fixed: a failure replays
  for (int n : {2, 3, 5, 9, 17, 30}) {
    for (int k = 0; k < 20; ++k) {
      OwnedTree t = randomTree(n, random);
      std::vector<int> codes(static_cast<std::size_t>(n - 1));
      brenvik::splitCodes(t.get(), codes.data());
      const std::vector<std::uint64_t> masks = splitMasks(arraysOfTree(t.get()), n);
      ASSERT_EQ(masks.size(), codes.size());
      for (int v = 0; v < n - 1; ++v) {
        // Code bit n-1-p and mask bit p both stand for the leaf at position p.
        std::uint64_t fromCode = 0;
        for (int p = 0; p < n; ++p) {
          if ((codes[static_cast<std::size_t>(v)] >> (n - 1 - p)) & 1)
            fromCode |= std::uint64_t{1} << p;
        }
        EXPECT_EQ(masks[static_cast<std::size_t>(v)], fromCode) << "n " << n << " node " << v;
      }
    }
  }
}

TEST(SplitMasks, ServeUpTo64Leaves) {
  for (int n : {31, 63, 64}) {
    const TreeArrays ladder = arraysOfTree(caterpillar(n).get());  // node i holds rows i..n-1
    const std::vector<std::uint64_t> masks = splitMasks(ladder, n);
    const std::uint64_t all = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    EXPECT_EQ(masks[0], 0u) << n;
    for (int i = 1; i < n - 1; ++i) {
      EXPECT_EQ(masks[static_cast<std::size_t>(i)], (~std::uint64_t{0} << i) & all)
          << n << " " << i;
    }
    // The split set leaves out row 1 against the rest: rows 2.. to n-2.. only.
    EXPECT_EQ(splitSet(ladder, n).size(), static_cast<std::size_t>(n - 3)) << n;
  }
}

TEST(SplitMasks, RefuseWhatIsNoCompleteTree) {
  TreeArrays cycle = pairsTree();
  cycle.children = {3, 4, 2, 5, 1, 6, -1, -1, -1, -1, -1, -1, -1, -1};  // 1 and 2 name each other
  const std::pair<int, const char *> rowCounts[] = {{1, "not 1"}, {65, "not 65"}};
  for (const auto &[rows, message] : rowCounts) {
    try {
      splitMasks(pairsTree(), rows);
      ADD_FAILURE() << rows << " rows";
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(splitMasks(cycle, 4), std::invalid_argument);
  EXPECT_THROW(splitMasks(pairsTree(), 5), std::invalid_argument);  // 7 slots for 9
}

// The tally behind clade and root support, worked out by hand for three
// trees of four rows: each internal slot but the root adds its rows, and
// the root adds the rows below its first child (one leaf for the ladder).
TEST(CladeTally, CountsEachTreesCladesAndItsRootPlace) {
  std::map<std::uint64_t, long long> clades, roots;
  for (const TreeArrays &t : {pairsTree(), ladderTree(), crossTree()}) {
    brenvik::tallyClades(t.children, 4, clades, roots);
  }
  EXPECT_EQ(clades, (std::map<std::uint64_t, long long>{
                        {0b0011, 1}, {0b1100, 2}, {0b1110, 1}, {0b0101, 1}, {0b1010, 1}}));
  EXPECT_EQ(roots, (std::map<std::uint64_t, long long>{{0b0011, 1}, {0b0001, 1}, {0b0101, 1}}));

  const std::vector<int> loop = {1, 2, 1, 3, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1};  // 1 under 1
  const std::vector<int> partial = {3, 4, 2, 5, 1, 6, -1, -1, -1, -1, -1, -1, -1, -1};
  for (const std::vector<int> &children : {loop, partial}) {
    EXPECT_THROW(brenvik::tallyClades(children, 4, clades, roots), std::invalid_argument);
  }
  EXPECT_THROW(brenvik::tallyClades(pairsTree().children, 5, clades, roots), std::invalid_argument);
}

TEST(SplitShares, EachTreeVotesOnceForEachOfItsSplits) {
  // ((3,4),(5,6)): both children of the root make the split {3,4}|{5,6}.
  OwnedTree pairs = grownTree(4, {{0, 0}, {2, 2}});
  OwnedTree ladder = caterpillar(4);      // (3,(4,(5,6))): nodes {5,6} and {4,5,6}
  const std::uint64_t awayOf34 = 0b1100;  // rows 2 and 3 lie away from row 0
  std::vector<tree *> both{pairs.get(), ladder.get()};

  std::vector<float> table(static_cast<std::size_t>(brenvik::supportTableSize(4)), 0.0f);
  brenvik::addTreeShares(table.data(), both.data(), 2);
  EXPECT_FLOAT_EQ(table[0b0011], 1.0f + 0.5f);  // the table: 2 * 1/2 from pairs, 1/2 from ladder

  SplitShares shares;
  shares.addShared({arraysOfTree(pairs.get()), arraysOfTree(ladder.get())}, 4);
  EXPECT_EQ(shares.votes(awayOf34), 1);  // 1/2 from each tree
  EXPECT_EQ(shares.votes(0b1110), 0);    // ladder's {4,5,6}: row 0 against the rest
  EXPECT_EQ(shares.votes(0), 0);         // the root's empty split is no vote
  EXPECT_EQ(shares.splits(), std::vector<std::uint64_t>{awayOf34});
  shares.addShared({pairsTree()}, 4);
  shares.addShared({}, 4);  // no trees: no weight
  EXPECT_EQ(shares.weight(), 2);
  EXPECT_EQ(shares.votes(awayOf34), 2);
  EXPECT_TRUE(shares.heldByAll(awayOf34));
  EXPECT_EQ(shares.votes(0b0101), 0);  // never met
}

// Every tree of 4 rows has one split of three, so whatever the ties, the
// votes of the three add up to the weight: exactly, with tie counts whose
// common denominator is far beyond 64 bits, in any order.
TEST(SplitShares, SumsAreExactFractionsInAnyOrder) {
  const TreeArrays trees[] = {pairsTree(), crossTree(), middleTree()};
  const std::uint64_t splits[] = {0b1100, 0b1010, 0b0110};
  std::mt19937 random(7);  // fixed: a failure replays
  std::vector<ReplicateResult> replicates;
  for (int k : {1, 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 6, 10}) {
    std::vector<TreeArrays> tied;
    for (int j = 0; j < k; ++j) tied.push_back(trees[random() % 3]);
    replicates.push_back(result(static_cast<int>(replicates.size()), 1, tied));
  }
  const SplitShares shares = replicateShares(replicates, 4);
  EXPECT_EQ(shares.weight(), 21);
  mpq_class sum = 0;
  for (std::uint64_t s : splits) sum += shares.votes(s);
  EXPECT_EQ(sum, 21);
  mpz_class denominator = 1;
  for (std::uint64_t s : splits) denominator = lcm(denominator, shares.votes(s).get_den());
  EXPECT_GT(denominator, mpz_class("18446744073709551616"));  // 2^64
  std::shuffle(replicates.begin(), replicates.end(), random);
  const SplitShares shuffled = replicateShares(replicates, 4);
  for (std::uint64_t s : splits) EXPECT_EQ(shuffled.votes(s), shares.votes(s)) << s;
}

// 99 replicates of 3 tied trees that all hold {C,D} and one of 6 of which 3
// do: 99.5 %, which a sum in double put at 99.49999999999969.
TEST(SplitShares, PercentAndMajorityComeFromTheExactSums) {
  std::vector<ReplicateResult> replicates(99,
                                          result(0, 1, {pairsTree(), ladderTree(), pairsTree()}));
  replicates.push_back(result(
      99, 1, {pairsTree(), crossTree(), middleTree(), ladderTree(), crossTree(), pairsTree()}));
  const SplitShares shares = replicateShares(replicates, 4);
  EXPECT_EQ(shares.percent(0b1100), SupportPercent(mpq_class(199, 200)));
  EXPECT_EQ(shares.percent(0b1100).decimal(), "99.5");
  EXPECT_TRUE(shares.heldByMajority(0b1100));
  EXPECT_FALSE(shares.heldByAll(0b1100));
  // Exactly half is no majority, in halves and thirds alike; more is.
  SplitShares half;
  half.addShared({pairsTree()}, 4);
  half.addShared({crossTree()}, 4);
  EXPECT_FALSE(half.heldByMajority(0b1100));
  half.addShared({pairsTree(), crossTree(), crossTree()}, 4);
  half.addShared({crossTree(), pairsTree(), pairsTree()}, 4);  // 1 + 1/3 + 2/3 of 4
  EXPECT_FALSE(half.heldByMajority(0b1100));
  half.addShared({pairsTree(), crossTree()}, 4);  // 5/2 of 5
  EXPECT_FALSE(half.heldByMajority(0b1100));
  half.addShared({pairsTree()}, 4);  // 7/2 of 6
  EXPECT_TRUE(half.heldByMajority(0b1100));
  EXPECT_EQ(SplitShares().percent(0b1100), SupportPercent());  // no weight: 0
}

TEST(SupportPercent, RoundsTheExactValueHalfUpOncePerFile) {
  struct Case {
    mpq_class share;
    const char *whole, *tenths, *decimal;
  };
  const Case cases[] = {
      {mpq_class(1), "100", "100.0", "100"},
      {mpq_class(0), "0", "0.0", "0"},
      {mpq_class(199, 200), "100", "99.5", "99.5"},
      {mpq_class(1, 8), "13", "12.5", "12.5"},  // a half goes up, not to even
      {mpq_class(1, 16), "6", "6.3", "6.25"},   // at one decimal too
      {mpq_class(1, 3), "33", "33.3", "33.333333333"},
      {mpq_class(2, 3), "67", "66.7", "66.666666667"},
      {mpq_class(12, 71), "17", "16.9", "16.901408451"},
      {mpq_class(1, 7), "14", "14.3", "14.285714286"},
      // Below a half by less than the 9 decimals show: whole is 12, not the
      // 13 that rounding the 9-decimal text again would give.
      {mpq_class(124999999999999, 1000000000000000), "12", "12.5", "12.5"},
      {mpq_class(1, 1000000000000), "0", "0.0", "0"},
      {mpq_class(1, 200000000000), "0", "0.0", "0.000000001"},  // 5e-10 % goes up
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.share.get_str());
    const SupportPercent p(c.share);
    EXPECT_EQ(supportLabel(p), c.whole);
    EXPECT_EQ(p.fixed(1), c.tenths);
    EXPECT_EQ(p.decimal(), c.decimal);
  }
  EXPECT_EQ(SupportPercent(mpq_class(1, 3)).rounded(4), 333333);
  EXPECT_NEAR(SupportPercent(mpq_class(1, 3)).approximate(), 100.0 / 3, 1e-9);
  EXPECT_THROW(SupportPercent(mpq_class(3, 2)), std::invalid_argument);
  EXPECT_THROW(SupportPercent(mpq_class(-1, 2)), std::invalid_argument);
  EXPECT_THROW(SupportPercent(mpq_class(1, 2)).fixed(10), std::invalid_argument);
}

}  // namespace

namespace {

using brenvik::ExactResult;
using brenvik::ExactSettings;

ExactResult searched(const std::vector<std::string> &rows, long long maxTrees) {
  std::vector<const char *> pointers;
  for (const std::string &r : rows) pointers.push_back(r.c_str());
  ExactSettings s;
  s.rows = pointers.data();
  s.nrows = static_cast<int>(rows.size());
  s.ncols = static_cast<int>(rows[0].size());
  s.maxTrees = maxTrees;
  return brenvik::exactSearch(s);
}

// A replicate whose best-tree list was cut (--max-trees) weighs as the whole
// list does: its split and clade support, worked out from the counts the
// search kept, equal those of every tree, and the counts come back whole
// from the results file.
TEST(SplitShares, ACutListCountsAsTheWholeList) {
  // Ties of several shapes: two identical pairs and one row apart.
  const std::vector<std::vector<std::string>> replicates{
      {"AAAA", "AAAA", "AAAC", "CCAA", "CCAA", "CCCC", "AAAC", "ACAC"},
      {"ACGT", "ACGT", "ACGT", "ACGT", "ACGT", "ACGT", "ACGT", "ACGT"}};
  const int n = 8;
  std::vector<ReplicateResult> whole, cut;
  for (int k = 0; k < 2; ++k) {
    whole.push_back(exactReplicateResult(k, searched(replicates[k], 0)));
    cut.push_back(exactReplicateResult(k, searched(replicates[k], 3)));
    ASSERT_TRUE(cut.back().counted.has_value());
    EXPECT_EQ(cut.back().trees.size(), 3u);
    EXPECT_EQ(cut.back().bestCount(), static_cast<long long>(whole.back().trees.size()));
  }
  const SplitShares all = replicateShares(whole, n);
  const SplitShares counted = replicateShares(cut, n);
  EXPECT_EQ(counted.splits(), all.splits());
  for (std::uint64_t mask : all.splits()) EXPECT_EQ(counted.votes(mask), all.votes(mask)) << mask;
  for (const ReplicateResult &r : whole) {
    const CladeReport a = cladeSupport(r.trees.front(), whole, n);
    const CladeReport b = cladeSupport(r.trees.front(), cut, n);
    ASSERT_EQ(a.clades.size(), b.clades.size());
    for (std::size_t c = 0; c < a.clades.size(); ++c) {
      EXPECT_EQ(a.clades[c].support, b.clades[c].support) << c;
    }
    EXPECT_EQ(a.rootSupport, b.rootSupport);
  }
  RunParameters p;
  p.input = "/a.phy";
  p.inputDigest = digestText({"a"});
  p.rows = n;
  p.columns = 4;
  p.replicates = 2;
  const ResultsContents back =
      parseResults(formatHeader(p) + formatRecord(cut[0]) + formatRecord(cut[1]), "results.txt");
  ASSERT_EQ(back.replicates.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(back.replicates[static_cast<std::size_t>(k)].counted,
              cut[static_cast<std::size_t>(k)].counted);
  }
}

}  // namespace

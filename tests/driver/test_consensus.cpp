// Consensus trees: each replicate weighs one shared among its best trees, a
// majority is more than half of the exact sums, a tree holds each split once,
// and the Newick nests the groups from the first sequence's side, up to 64
// sequences.
#include <gtest/gtest.h>

#include "common/best_list.h"
#include "driver/output/newick.h"
#include "driver/trees/consensus.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"
#include "history_fixtures.h"

namespace {

using namespace brenvik::driver;
using namespace brenvik::test;

Consensus majorityOf(const std::vector<ReplicateResult> &replicates, int nrows) {
  return majorityRuleConsensus(replicateShares(replicates, nrows), nrows);
}

TEST(MajorityRuleConsensus, EachReplicateWeighsOneSharedAmongItsTrees) {
  // {C,D} is in pairsTree (once, though both children of its root make it),
  // in half of replicate 1 and in ladderTree: 1 + 1/2 + 1 of 3.
  const Consensus c =
      majorityOf({result(0, 5, {pairsTree()}), result(1, 5, {pairsTree(), crossTree()}),
                  result(2, 5, {ladderTree()})},
                 4);
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_EQ(c.groups[0].rows, 0b1100u);
  EXPECT_EQ(c.groups[0].support, SupportPercent(mpq_class(5, 6)));
  EXPECT_EQ(consensusNewick(c, kFourNames, true), "(A,B,(C,D)83);\n");
  EXPECT_EQ(consensusNewick(c, kFourNames, false), "(A,B,(C,D));\n");
}

TEST(MajorityRuleConsensus, HalfIsNoMajority) {
  EXPECT_TRUE(
      majorityOf({result(0, 5, {pairsTree()}), result(1, 5, {crossTree()})}, 4).groups.empty());
  // Shares in thirds: {B,D} with 2/3 + 1 = 5/3 of 3 is a majority, {C,D} with
  // 1/3 + 1 = 4/3 is not.
  const Consensus over = majorityOf({result(0, 5, {pairsTree(), crossTree(), crossTree()}),
                                     result(1, 5, {pairsTree()}), result(2, 5, {crossTree()})},
                                    4);
  ASSERT_EQ(over.groups.size(), 1u);
  EXPECT_EQ(over.groups[0].rows, 0b1010u);
  EXPECT_EQ(consensusNewick(over, kFourNames, true), "(A,(B,D)56,C);\n");
  // 2/3 + 1/3 + 1/2 is exactly half of 3 for both, in whatever order.
  std::vector<ReplicateResult> half = {result(0, 5, {pairsTree(), pairsTree(), crossTree()}),
                                       result(1, 5, {crossTree(), crossTree(), pairsTree()}),
                                       result(2, 5, {pairsTree(), crossTree()})};
  EXPECT_TRUE(majorityOf(half, 4).groups.empty());
  std::swap(half[0], half[2]);
  EXPECT_TRUE(majorityOf(half, 4).groups.empty());
}

TEST(StrictConsensus, KeepsTheGroupsOfEveryTree) {
  struct Case {
    std::vector<TreeArrays> trees;
    const char *newick;
  };
  const Case cases[] = {
      {{pairsTree()}, "(A,B,(C,D));\n"},
      {{pairsTree(), ladderTree()}, "(A,B,(C,D));\n"},  // one unrooted tree
      {{pairsTree(), crossTree()}, "(A,B,C,D);\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(consensusNewick(strictConsensus(c.trees, 4), kFourNames, false), c.newick);
  }
  EXPECT_THROW(strictConsensus({}, 4), std::invalid_argument);
}

TEST(ConsensusNewick, NestsGroupsFromTheFirstSequencesSide) {
  // (((g1,g2),(g4,(g6,g8))),((g3,g5),(g7,g9))) unrooted, from g1's side: the
  // groups inside the side away from (g1,g2) come in pre-order, not by first row.
  const std::vector<std::string> names = {"g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9"};
  const Consensus c = strictConsensus({history_fixtures::tandem9Tree()}, 9);
  EXPECT_EQ(consensusNewick(c, names, false), "(g1,g2,(((g3,g5),(g7,g9)),(g4,(g6,g8))));\n");
  // Groups in pre-order: each before the groups inside it.
  std::vector<std::uint64_t> rows;
  for (const ConsensusGroup &g : c.groups) rows.push_back(g.rows);
  EXPECT_EQ(rows, (std::vector<std::uint64_t>{0b111111100, 0b101010100, 0b000010100, 0b101000000,
                                              0b010101000, 0b010100000}));
  EXPECT_THROW(consensusNewick(c, kFourNames, false), std::invalid_argument);
}

// Beyond the 30 leaves of the module's 32-bit split codes: the groups of a
// ladder of 64 rows, (r1,(r2,(r3,...))), each held by both replicates.
TEST(ConsensusNewick, ServesSixtyFourSequences) {
  const int n = 64;
  const TreeArrays ladder = arraysOfTree(caterpillar(n).get());
  std::vector<std::string> names;
  for (int r = 1; r <= n; ++r) names.push_back("r" + std::to_string(r));
  std::string inner = "r64";
  for (int r = n - 1; r >= 3; --r) inner = "(r" + std::to_string(r) + "," + inner + ")100";
  const Consensus c = majorityOf({result(0, 1, {ladder}), result(1, 1, {ladder})}, n);
  EXPECT_EQ(c.groups.size(), static_cast<std::size_t>(n - 3));
  EXPECT_EQ(consensusNewick(c, names, true), "(r1,r2," + inner + ");\n");
}

}  // namespace

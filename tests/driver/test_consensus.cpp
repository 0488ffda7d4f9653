// Consensus trees: each replicate weighs one shared among its best trees, a
// majority is more than half, a tree holds each split once, and the Newick
// nests the groups from the first sequence's side.
#include <gtest/gtest.h>

#include "driver/trees/consensus.h"
#include "driver_fixtures.h"
#include "history_fixtures.h"

namespace {

using namespace brenvik::driver;
using namespace brenvik::test;

TEST(MajorityRuleConsensus, EachReplicateWeighsOneSharedAmongItsTrees) {
  // {C,D} is in pairsTree (once, though both children of its root make it),
  // in half of replicate 1 and in ladderTree: 1 + 1/2 + 1 of 3.
  const Consensus c =
      majorityRuleConsensus({result(0, 5, {pairsTree()}), result(1, 5, {pairsTree(), crossTree()}),
                             result(2, 5, {ladderTree()})},
                            4);
  EXPECT_EQ(c.total, 3.0);
  ASSERT_EQ(c.groups.size(), 1u);
  EXPECT_EQ(c.groups[0].rows, 0b1100u);
  EXPECT_DOUBLE_EQ(c.groups[0].count, 2.5);
  EXPECT_NEAR(c.groups[0].percent, 250.0 / 3.0, 1e-9);
  EXPECT_EQ(consensusNewick(c, kFourNames, true), "(A,B,(C,D)83);\n");
  EXPECT_EQ(consensusNewick(c, kFourNames, false), "(A,B,(C,D));\n");

  // The counts of every group, the minority's too.
  const std::vector<ConsensusGroup> counts = groupCounts({pairsTree(), crossTree()}, 4);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0].rows, 0b1010u);  // {B,D}
  EXPECT_DOUBLE_EQ(counts[0].count, 0.5);
  EXPECT_EQ(counts[1].rows, 0b1100u);  // {C,D}
  EXPECT_DOUBLE_EQ(counts[1].count, 0.5);
}

TEST(MajorityRuleConsensus, HalfIsNoMajority) {
  const Consensus c =
      majorityRuleConsensus({result(0, 5, {pairsTree()}), result(1, 5, {crossTree()})}, 4);
  EXPECT_TRUE(c.groups.empty());
  EXPECT_EQ(consensusNewick(c, kFourNames, true), "(A,B,C,D);\n");
  // Shares in thirds: {B,D} with 2/3 + 1 = 5/3 of 3 is a majority, {C,D} with
  // 1/3 + 1 = 4/3 is not.
  const Consensus over =
      majorityRuleConsensus({result(0, 5, {pairsTree(), crossTree(), crossTree()}),
                             result(1, 5, {pairsTree()}), result(2, 5, {crossTree()})},
                            4);
  ASSERT_EQ(over.groups.size(), 1u);
  EXPECT_EQ(over.groups[0].rows, 0b1010u);
  EXPECT_EQ(consensusNewick(over, kFourNames, true), "(A,(B,D)56,C);\n");
  // 2/3 + 1/3 + 1/2 is exactly half of 3 for both, whatever the rounding of
  // the sum.
  const Consensus exact =
      majorityRuleConsensus({result(0, 5, {pairsTree(), pairsTree(), crossTree()}),
                             result(1, 5, {crossTree(), crossTree(), pairsTree()}),
                             result(2, 5, {pairsTree(), crossTree()})},
                            4);
  EXPECT_TRUE(exact.groups.empty());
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
  std::vector<std::uint32_t> rows;
  for (const ConsensusGroup &g : c.groups) rows.push_back(g.rows);
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{0b111111100, 0b101010100, 0b000010100, 0b101000000,
                                              0b010101000, 0b010100000}));
  EXPECT_THROW(consensusNewick(c, kFourNames, false), std::invalid_argument);
}

}  // namespace

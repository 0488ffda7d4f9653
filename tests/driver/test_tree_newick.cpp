// The replicates' trees in Newick: one line per tree, the share of tied trees
// as a tree weight before the ';'.
#include <gtest/gtest.h>

#include "driver/output/tree_newick.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::driver;
using namespace brenvik::test;

TEST(BootstrapNewick, TiedTreesCarryTheirShareOfTheReplicate) {
  // Lines come out replicate by replicate, and within one in the order its tied trees are given.
  // Three ties weigh 1/3 each and two weigh 1/2, so each replicate counts as one tree in all.
  EXPECT_EQ(bootstrapNewick({result(0, 5, {pairsTree()}),
                             result(1, 6, {pairsTree(), crossTree(), ladderTree()}),
                             result(2, 4, {crossTree(), ladderTree()})},
                            kFourNames),
            "((A,B),(C,D));\n"
            "((A,B),(C,D))[0.333333];\n"
            "((A,C),(B,D))[0.333333];\n"
            "(A,(B,(C,D)))[0.333333];\n"
            "((A,C),(B,D))[0.500000];\n"
            "(A,(B,(C,D)))[0.500000];\n");
  EXPECT_EQ(treeWeightText(1), "");
  EXPECT_EQ(treeWeightText(7), "[0.142857]");
}

}  // namespace

namespace {

TEST(ConsensusTrees, MadeWhenThereIsSomethingToAgreeOn) {
  using namespace brenvik::driver;
  const std::vector<std::string> &names = kFourNames;
  // A single best tree and no replicates: both texts stay empty.
  const ConsensusTrees none = consensusTrees({pairsTree()}, {}, names);
  EXPECT_EQ(none.majority, "");
  EXPECT_EQ(none.strict, "");
  const ConsensusTrees both = consensusTrees(
      {pairsTree(), crossTree()}, replicateShares({result(0, 3, {ladderTree()})}, 4), names);
  // The one replicate's ladder parts C and D from A and B, hence 100; setting A apart from B, C
  // and D groups nothing.
  EXPECT_EQ(both.majority, "(A,B,(C,D)100);\n");
  // The two tied trees share no pair, so the strict tree is a star.
  EXPECT_EQ(both.strict, "(A,B,C,D);\n");
}

}  // namespace

// Support of the rooted structure: clades and the root's place counted over
// the replicates with the same 1/k sharing as splits, and told apart from
// split support where the two differ (the same unrooted tree rooted
// elsewhere).
#include <gtest/gtest.h>

#include "driver/output/support_text.h"
#include "driver/trees/clade_support.h"
#include "driver/trees/split_shares.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::driver;
using brenvik::test::crossTree;
using brenvik::test::kFourNames;
using brenvik::test::ladderTree;
using brenvik::test::pairsTree;
using brenvik::test::result;

// ((A,B),(C,D)) against: itself; the same unrooted tree rooted on A; itself
// tied with ((A,C),(B,D)).
std::vector<ReplicateResult> replicates() {
  return {result(0, 5, {pairsTree()}), result(1, 5, {ladderTree()}),
          result(2, 5, {pairsTree(), crossTree()})};
}

TEST(CladeSupport, CountsRootedCladesAndTheRootWithSharedVotes) {
  const CladeReport report = cladeSupport(pairsTree(), replicates(), 4);
  EXPECT_EQ(report.replicates, 3);
  ASSERT_EQ(report.clades.size(), 2u);
  // {A,B}: 1 + 0 + 1/2 of 3; {C,D}: 1 + 1 + 1/2 of 3.
  EXPECT_EQ(report.clades[0].mask, 0b0011u);
  EXPECT_TRUE(report.clades[0].atRoot);
  EXPECT_EQ(report.clades[0].support.fixed(1), "50.0");
  EXPECT_EQ(report.clades[1].mask, 0b1100u);
  EXPECT_EQ(report.clades[1].support.fixed(1), "83.3");
  EXPECT_EQ(report.rootFirst, 0b0011u);
  EXPECT_EQ(report.rootSupport.fixed(1), "50.0");

  // Unrooted, the split {A,B}|{C,D} has the rooted-elsewhere replicate too.
  std::vector<ReplicateResult> reps = replicates();
  EXPECT_EQ(replicateShares(reps, 4).percent(0b1100).fixed(1), "83.3");
}

TEST(CladeSupport, TheTableListsTheRootThenEachCladeInPreOrder) {
  const CladeReport report = cladeSupport(ladderTree(), replicates(), 4);
  const std::string text = cladeTableText(report, kFourNames);
  const std::string rows = text.substr(text.find("kind\t"));
  // (A,(B,(C,D))): the root parts A from the rest; {B,C,D} sits at the root.
  EXPECT_EQ(rows,
            "kind\tpattern\tsupport\tsequences\n"
            "root\t*...\t33.3\tA\n"
            "root-child\t.***\t33.3\tB,C,D\n"
            "clade\t..**\t83.3\tC,D\n");
}

TEST(CladeSupport, BySlotGivesEachNodeItsCladeAndTheRootItsPlace) {
  // (A,(B,(C,D))) numbered 0 root, 1 (B,C,D), 2 (C,D), leaves 3..6: what the
  // picture draws at each node.
  const CladeReport report = cladeSupport(ladderTree(), replicates(), 4);
  const auto bySlot = cladeSupportBySlot(report, ladderTree(), 4);
  ASSERT_EQ(bySlot.size(), 7u);
  ASSERT_TRUE(bySlot[0] && bySlot[1] && bySlot[2]);
  EXPECT_EQ(*bySlot[0], report.rootSupport);
  EXPECT_EQ(bySlot[1]->fixed(1), "33.3");
  EXPECT_EQ(bySlot[2]->fixed(1), "83.3");
  for (std::size_t v = 3; v < 7; ++v) EXPECT_FALSE(bySlot[v]) << v;
}

}  // namespace

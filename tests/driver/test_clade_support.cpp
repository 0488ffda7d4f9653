// Support of the rooted structure: clades and the root's place counted over
// the replicates with the same 1/k sharing as splits, and told apart from
// split support where the two differ (the same unrooted tree rooted
// elsewhere).
#include <gtest/gtest.h>

#include "driver/output/support_text.h"
#include "driver/trees/clade_support.h"
#include "driver/trees/split_shares.h"
#include "driver_fixtures.h"
#include "history_fixtures.h"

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

// Six copies: the root's two copies a, b duplicated together (event 2), then
// their second copies a', b' together (event 3), against a tree whose second
// double event duplicates the first copies instead.
TEST(CladeSupport, CountsEachMultiCopyEventByTheCladesItDuplicates) {
  using history_fixtures::treeOfRuns;
  const TreeArrays reference = treeOfRuns(6, {{0, 1}, {2, 3}});
  const TreeArrays firstCopiesAgain = treeOfRuns(6, {{0, 1}, {0, 1}});
  const TreeArrays singles = treeOfRuns(6, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  const std::vector<ReplicateResult> reps = {
      result(0, 5, {reference}), result(1, 5, {firstCopiesAgain}),
      result(2, 5, {reference, firstCopiesAgain}), result(3, 5, {singles})};
  const CladeReport report = cladeSupport(reference, reps, 6);
  ASSERT_EQ(report.events.size(), 2u);
  // Event 2 duplicates {0,2,4} and {1,3,5} in both double-event trees:
  // 1 + 1 + 1 + 0 of 4. Event 3 ({2,4}, {3,5}) only in the reference:
  // 1 + 0 + 1/2 + 0 of 4.
  EXPECT_EQ(report.events[0].number, 2);
  EXPECT_EQ(report.events[0].support.fixed(1), "75.0");
  EXPECT_EQ(report.events[1].number, 3);
  EXPECT_EQ(report.events[1].support.fixed(1), "37.5");

  const std::string text = cladeTableText(report, {"A", "B", "C", "D", "E", "F"});
  EXPECT_NE(text.find("event 2\t121212\t75.0\tA,B,C,D,E,F\n"), std::string::npos) << text;
  EXPECT_NE(text.find("event 3\t..1212\t37.5\tC,D,E,F\n"), std::string::npos) << text;
}

}  // namespace

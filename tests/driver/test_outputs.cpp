// The files that show trees: Newick with names, the list without repeated
// unrooted trees, the tree list file, and the support of the reference
// tree's splits as a table and as Newick labels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/exact_alignment.h"
#include "common/files.h"
#include "driver/output/newick.h"
#include "driver/output/support_text.h"
#include "driver/output/tree_list_file.h"
#include "driver/trees/split_support.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"
#include "engines/exact/exact.h"

namespace {

using namespace brenvik::driver;
using namespace brenvik::test;

TEST(Newick, LeavesCarryTheNamesOfTheirRows) {
  const TreeList list({pairsTree(), ladderTree(), crossTree()}, 4);
  EXPECT_EQ(newickOfTree(list.at(0), kFourNames), "((A,B),(C,D));");
  EXPECT_EQ(newickOfTree(list.at(1), kFourNames), "(A,(B,(C,D)));");
  EXPECT_EQ(newickOfTree(list.at(2), kFourNames), "((A,C),(B,D));");
  EXPECT_EQ(newickOfList(list, kFourNames), "((A,B),(C,D));\n(A,(B,(C,D)));\n((A,C),(B,D));\n");
  // Labels go after the closing parenthesis of internal nodes, never the root.
  EXPECT_EQ(newickOfTree(list.at(0), kFourNames, {"r", "x", "y"}), "((A,B)x,(C,D)y);");
}

TEST(Newick, NamesThatNewickReservesAreQuoted) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"gene_1.a", "gene_1.a"},
      {"two words", "'two words'"},
      {"a:b", "'a:b'"},
      {"it's", "'it''s'"},
      {"(x)", "'(x)'"},
      {"a,b;", "'a,b;'"},
      {"", "''"},
      {"tab\there", "'tab\there'"},
  };
  for (const auto &[name, written] : cases) EXPECT_EQ(newickName(name), written);
}

TEST(TreeList, TheTreeListFileHasOneFormPerLineInListOrder) {
  const TreeList list({pairsTree(), ladderTree()}, 4);
  EXPECT_EQ(parenthesisedForm(list.at(1)), "(3,(4,(5,6)))");
  const brenvik::test::TempDir dir("outputs");
  const std::string path = dir / "best.trees";
  tree *before = firsttree;
  writeTreeListFile(path, list);
  EXPECT_EQ(firsttree, before);  // the module's global list is not touched
  EXPECT_EQ(slurp(path), "((3,4),(5,6));\n(3,(4,(5,6)));\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_THROW(writeTreeListFile("/nonexistent/dir/best.trees", list), std::runtime_error);
}

TEST(TreeList, RepeatsOfOneUnrootedTreeAreDropped) {
  // pairsTree and ladderTree differ only in the place of the root.
  const TreeList list({crossTree(), pairsTree(), crossTree(), ladderTree()}, 4);
  const TreeList distinct = distinctTrees(list);
  ASSERT_EQ(distinct.size(), 2u);
  EXPECT_EQ(parenthesisedForm(distinct.at(0)), "((3,5),(4,6))");
  EXPECT_EQ(parenthesisedForm(distinct.at(1)), "((3,4),(5,6))");
  EXPECT_EQ(distinct.at(0)->next, distinct.at(1));
  EXPECT_EQ(distinct.at(1)->next, nullptr);
}

// Buckets by split set give what comparing every pair gives: over every
// duplication tree of 7 leaves, in the canonical order.
TEST(TreeList, DistinctTreesAgreeWithComparingEveryPair) {
  brenvik::test::ExactAlignment every(std::vector<std::string>(7, "A"));
  every.settings.mode = brenvik::ExactMode::Enumerate;
  std::vector<TreeArrays> trees;
  for (brenvik::ExactTree &t : every.run().trees) {
    trees.push_back({std::move(t.nodes), std::move(t.children)});
  }
  ASSERT_EQ(trees.size(), 420u);
  const TreeList list(trees, 7);
  std::vector<std::string> expected;
  std::vector<tree *> kept;
  for (std::size_t k = 0; k < list.size(); ++k) {
    bool repeated = false;
    for (tree *t : kept) repeated = repeated || areIdentical(t, list.at(k)) == 1;
    if (repeated) continue;
    kept.push_back(list.at(k));
    expected.push_back(parenthesisedForm(list.at(k)));
  }
  const TreeList distinct = distinctTrees(list);
  std::vector<std::string> got;
  for (std::size_t k = 0; k < distinct.size(); ++k)
    got.push_back(parenthesisedForm(distinct.at(k)));
  EXPECT_EQ(got, expected);
  EXPECT_LT(got.size(), trees.size());
}

TEST(TreeRecords, ArraysThatAreNoCompleteTreeAreRefused) {
  EXPECT_EQ(treeArraysProblem(pairsTree(), 4), "");
  EXPECT_NE(treeArraysProblem(pairsTree(), 5), "");
  TreeArrays cycle = pairsTree();
  // Slots 1 and 2 name each other; nothing reaches 3 to 6 from the root.
  cycle.children = {3, 4, 2, 5, 1, 6, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_NE(treeArraysProblem(cycle, 4), "");
  TreeArrays leafWithChild = pairsTree();
  leafWithChild.children[2 * 6] = 3;
  EXPECT_NE(treeArraysProblem(leafWithChild, 4), "");
  const TreeArrays back = arraysOfTree(treeFromArrays(crossTree(), 4).get());
  EXPECT_EQ(back.nodes, crossTree().nodes);
  EXPECT_EQ(back.children, crossTree().children);
}

// The support of `reference`'s splits over `replicates` (4 rows unless said).
SupportReport supportOf(const TreeArrays &reference, const std::vector<ReplicateResult> &replicates,
                        int nrows = 4) {
  return computeSupport(reference, replicateShares(replicates, nrows), nrows);
}

std::string supportNewickOf(const TreeArrays &reference, const SupportReport &report,
                            const std::vector<std::string> &names) {
  const TreeList list({reference}, static_cast<int>(names.size()));
  return supportNewick(list.head(), report, names);
}

TEST(Support, EachReplicateSharesOneVoteAmongItsBestTrees) {
  // Split {A,B}|{C,D}: replicate 0 holds it (at both children of its root:
  // still one vote), replicate 1 in both of its two trees, replicate 2 not.
  const SupportReport report = supportOf(
      pairsTree(), {result(0, 3, {pairsTree()}), result(1, 3, {pairsTree(), ladderTree()}),
                    result(2, 3, {crossTree()})});
  EXPECT_EQ(report.replicates, 3);
  ASSERT_EQ(report.splits.size(), 1u);  // both children of the root make one split
  EXPECT_EQ(report.splits[0].support, SupportPercent(mpq_class(2, 3)));
  EXPECT_EQ(report.splits[0].away, (std::vector<bool>{false, false, true, true}));
  const std::string table = supportTableText(report, kFourNames);
  EXPECT_EQ(table.substr(table.find("pattern\t")),
            "pattern\tsupport\tsequences\n..**\t66.7\tC,D\n");
  EXPECT_EQ(supportNewickOf(pairsTree(), report, kFourNames), "((A,B)67,(C,D)67);\n");
}

// Names that hold the list's comma, a quote or a tab are quoted, so that the
// sequences column reads back unambiguously.
TEST(Support, NamesWithCommasAreQuotedInTheSequencesColumn) {
  const SupportReport report = supportOf(pairsTree(), {result(0, 3, {pairsTree()})});
  const std::string table = supportTableText(report, {"A", "B", "copy 3, left", "say \"4\""});
  EXPECT_EQ(table.substr(table.find("..**")), "..**\t100.0\t\"copy 3, left\",\"say \"\"4\"\"\"\n");
}

TEST(Support, SharesOfSeveralTreesAddUp) {
  // Reference (A,(B,(C,D))): splits {C,D} (node 2) and the trivial {B,C,D}.
  const SupportReport report =
      supportOf(ladderTree(), {result(0, 3, {crossTree(), pairsTree(), crossTree()}),  // 1/3
                               result(1, 3, {crossTree()})});                          // 0
  ASSERT_EQ(report.splits.size(), 1u);
  EXPECT_EQ(report.splits[0].node, 2);
  EXPECT_EQ(report.splits[0].support, SupportPercent(mpq_class(1, 6)));
  // The node over B, C and D has one sequence against the rest: no label.
  EXPECT_EQ(supportNewickOf(ladderTree(), report, kFourNames), "(A,(B,(C,D)17));\n");
}

TEST(Support, FiveLeavesInPreOrder) {
  // ((3+1..): 5 leaves, slots 4 to 8; tree ((4,5),((6,7),8)): root 0 (1,2),
  // node 1 (4,5), node 2 (3,8), node 3 (6,7).
  const TreeArrays t{{-1, 0, 0, 2, 1, 1, 3, 3, 2},
                     {1, 2, 4, 5, 3, 8, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
  const SupportReport report = supportOf(t, {result(0, 1, {t})}, 5);
  ASSERT_EQ(report.splits.size(), 2u);
  EXPECT_EQ(report.splits[0].away, (std::vector<bool>{false, false, true, true, true}));
  EXPECT_EQ(report.splits[1].away, (std::vector<bool>{false, false, true, true, false}));
  for (const SplitSupport &s : report.splits) EXPECT_EQ(supportLabel(s.support), "100");
  EXPECT_EQ(supportNewickOf(t, report, {"a", "b", "c", "d", "e"}), "((a,b)100,((c,d)100,e)100);\n");
}

}  // namespace

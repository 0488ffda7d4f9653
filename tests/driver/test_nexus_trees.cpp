// trees.nex: the TRANSLATE table, rooted best trees with branch lengths and
// the consensus trees with support annotations.
#include <gtest/gtest.h>

#include "driver/output/newick.h"
#include "driver/output/nexus_trees.h"
#include "driver/trees/branch_lengths.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::driver;
using namespace brenvik::test;

// A quote inside a name is doubled within the outer quotes, and an empty name becomes '' so that a
// word still stands in its place. A dot needs no quoting.
TEST(NexusName, QuotesEveryNameThatIsNoPlainWord) {
  const std::pair<std::string, std::string> cases[] = {
      {"gene12", "gene12"}, {"g1.a", "g1.a"},    {"g_1", "'g_1'"},  // '_' unquoted reads as a blank
      {"g 1", "'g 1'"},     {"it's", "'it''s'"}, {"a-b", "'a-b'"}, {"x;y", "'x;y'"},
      {"(a)", "'(a)'"},     {"", "''"},          {"[c]", "'[c]'"},
  };
  for (const auto &[name, word] : cases) EXPECT_EQ(nexusName(name), word) << name;
}

TEST(NexusTrees, TranslatesNamesRootsBestTreesAndAnnotatesConsensusSupport) {
  // Two plain names and two that need quotes. Quoting matters only in the TRANSLATE table, since
  // the trees refer to rows by number.
  const std::vector<std::string> names = {"A", "b_2", "it's", "D"};
  const std::vector<std::string> rows = {"AAAC", "AAGC", "CCGT", "CCGA"};
  const TreeList best({pairsTree(), crossTree()}, 4);
  // Two of three replicates hold {C,D}: 66.7 percent with one decimal.
  const ConsensusTrees consensus = consensusTrees(
      {pairsTree(), crossTree()},
      replicateShares(
          {result(0, 3, {pairsTree()}), result(1, 3, {pairsTree()}), result(2, 3, {crossTree()})},
          4),
      names);
  // The best trees are expected as newickOfTree writes them with the numbers as names, so this
  // comparison pins the layout around them, not their lengths. The consensus trees are spelled
  // out: {3,4} is in two of three replicates, 2/3 = 66.7 percent, while the two best trees share
  // no group, which leaves the strict tree a single node with four leaves.
  const std::string text = nexusTrees(best, names, rows, consensus);
  EXPECT_EQ(text,
            "#NEXUS\n\nBEGIN TREES;\n"
            "  TRANSLATE\n"
            "    1 A,\n"
            "    2 'b_2',\n"
            "    3 'it''s',\n"
            "    4 D;\n"
            "  TREE best1 = [&R] " +
                newickOfTree(best.at(0), {"1", "2", "3", "4"}, {},
                             acctranBranchLengths(best.at(0), rows)) +
                "\n"
                "  TREE best2 = [&R] " +
                newickOfTree(best.at(1), {"1", "2", "3", "4"}, {},
                             acctranBranchLengths(best.at(1), rows)) +
                "\n"
                "  TREE majority = [&U] (1,2,(3,4)[&support=66.7]);\n"
                "  TREE strict = [&U] (1,2,3,4);\n"
                "END;\n");
  // Branch lengths are there: every leaf and inner node but the root has one.
  EXPECT_NE(text.find("((1:"), std::string::npos);
}

// With no replicate shares there is no majority tree, and with a single best tree no strict one;
// neither name may appear in the text.
TEST(NexusTrees, LeavesOutTheConsensusTreesNotMade) {
  const TreeList best({pairsTree()}, 4);
  const std::string text = nexusTrees(best, kFourNames, {"A", "A", "C", "C"},
                                      consensusTrees({pairsTree()}, {}, kFourNames));
  EXPECT_EQ(text.find("majority"), std::string::npos);
  EXPECT_EQ(text.find("strict"), std::string::npos);
  // The rows A, A, C, C need one change, between the pairs. It is put whole on the branch to
  // (3,4), so the lengths add up to the score of 1 and the other branches still show their 0.
  EXPECT_NE(text.find("TREE best1 = [&R] ((1:0,2:0):0,(3:0,4:0):1);"), std::string::npos) << text;
}

}  // namespace

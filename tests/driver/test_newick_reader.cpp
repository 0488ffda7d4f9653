// Given trees in Newick: what brenvik writes reads back to the same trees;
// comments, labels, lengths, quoting and line ends as Newick allows; every
// refusal names the tree, the line (and the column for malformed text) and
// the fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "driver/alignment_input/alignment.h"
#include "driver/output/newick.h"
#include "driver/tree_input/newick_reader.h"
#include "driver/trees/history.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"
#include "history_fixtures.h"

namespace {

using namespace brenvik::driver;

const std::vector<std::string> kNames = {"A", "B", "C c", "D"};

std::vector<GivenTree> parse(const std::string &text,
                             const std::vector<std::string> &names = kNames) {
  return parseNewickTrees(text, "in", names);
}

TEST(NewickReader, ReadsWhatBrenvikWrites) {
  // Names that need quoting (blanks, a quote, a colon) and long names with
  // '*' and '%', trees with branch lengths: every duplication tree of 6
  // copies and the 9- and 14-copy fixtures, all in one text, one per line.
  std::vector<std::pair<std::vector<std::string>, std::vector<TreeArrays>>> sets = {
      {{"it's", "a b", "x:y", "(p)", "plain", "last_one"},
       history_fixtures::allDuplicationTrees(6)},
      {history_fixtures::longNames(9), {history_fixtures::tandem9Tree()}},
      {history_fixtures::longNames(14),
       {history_fixtures::blocks14Tree(), history_fixtures::ladder14Tree()}},
  };
  for (const auto &[names, trees] : sets) {
    const int n = static_cast<int>(names.size());
    std::string text;
    for (const TreeArrays &arrays : trees) {
      const TreePtr t = treeFromArrays(arrays, n);
      std::vector<int> lengths(static_cast<std::size_t>(2 * n - 1));
      for (std::size_t v = 0; v < lengths.size(); ++v) lengths[v] = static_cast<int>(v % 4);
      text += newickOfTree(t.get(), names, {}, lengths) + "\n";
    }
    const std::vector<GivenTree> read = parseNewickTrees(text, "written", names);
    ASSERT_EQ(read.size(), trees.size());
    for (std::size_t k = 0; k < trees.size(); ++k) {
      EXPECT_EQ(read[k].line, static_cast<int>(k + 1));
      const TreePtr original = treeFromArrays(trees[k], n);
      const TreePtr back = treeFromArrays(read[k].tree, n);
      EXPECT_EQ(parenthesisedForm(back.get()), parenthesisedForm(original.get()));
    }
  }
}

TEST(NewickReader, TakesEverythingNewickAllows) {
  // A comment before the first tree, lengths (one with an exponent), a quoted
  // name, an internal label and a root label, comments after a length and
  // before ';' (a tree weight),
  // CRLF, a tree over two lines ending in CR alone, blanks everywhere, and
  // C_c for the row named "C c".
  const std::string text =
      "[made by hand] ((A:0.1,'B'):1e-3,(C_c,D)lbl:2[&x])root[0.5];\r\n"
      "( D , ( 'C c' ,\n (B,A) ) ) ;\r";
  const std::vector<GivenTree> trees = parse(text);
  ASSERT_EQ(trees.size(), 2u);
  // ((A,B),(C,D)): internal slots in the order written.
  EXPECT_EQ(trees[0].tree.nodes, brenvik::test::pairsTree().nodes);
  EXPECT_EQ(trees[0].tree.children, brenvik::test::pairsTree().children);
  EXPECT_EQ(trees[0].line, 1);
  // (D,(C,(B,A))): slot 1 = (C,(B,A)), slot 2 = (B,A); leaves A..D in 3..6.
  EXPECT_EQ(trees[1].tree.nodes, (std::vector<int>{-1, 0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(trees[1].tree.children,
            (std::vector<int>{6, 1, 5, 2, 4, 3, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(trees[1].line, 2);
}

TEST(NewickReader, RefusesWithTheTreeTheLineAndTheFault) {
  struct Case {
    const char *text;
    const char *message;
  };
  const Case cases[] = {
      // Trees that do not fit the rows: the tree and the line.
      {"((A,B),(C_c,E));",
       "in:1: tree 1: the name \"E\" is not the name of a row of the alignment"},
      {"((A,B),('C_c',D));",
       "in:1: tree 1: the name \"C_c\" is not the name of a row of the alignment"},
      {"((A,B),(C_c,A));", "in:1: tree 1: the name \"A\" is given twice"},
      {"((A,B),C_c);", "in:1: tree 1: the row \"D\" has no leaf in the tree"},
      {"((A,),(C_c,D));", "in:1: tree 1: a leaf without a name"},
      {"(A,B,(C_c,D));",
       "in:1: tree 1: its root has 3 children: an unrooted tree; root it (a root of two children) "
       "and give it again"},
      {"((A,B,C_c),D);", "in:1: tree 1: a node with 3 children (the tree must be binary)"},
      {"(A,B,C_c,D);", "in:1: tree 1: a node with 4 children (the tree must be binary)"},
      {"(((A,B)),(C_c,D));", "in:1: tree 1: a node with one child (the tree must be binary)"},
      {"((A,B),(C_c,D));\n\n((A,B),\n(C_c,Q));",
       "in:4: tree 2: the name \"Q\" is not the name of a row of the alignment"},
      // Malformed text: the line and the column.
      {"((A,B),(C_c,D))", "in:1:16: tree 1: the tree ends without ';'"},
      {"((A,B),(C_c,D);", "in:1:15: tree 1: ';' with 1 '(' not closed"},
      {"((A,B),(C_c,D)));", "in:1:16: tree 1: ')' with no '(' open"},
      {"A,B;", "in:1:2: tree 1: ',' outside every parenthesis"},
      {"((A,B),(C_c:x,D));", "in:1:13: tree 1: the branch length \"x\" is not a number"},
      {"((A,B),(C_c:,D));", "in:1:13: tree 1: expected a branch length after ':', found ','"},
      {"(('A,B),(C_c,D));", "in:1:3: tree 1: a quoted name that is not closed on its line"},
      {"((A,B),(C_c,D))[;", "in:1:16: tree 1: a comment '[' that is never closed with ']'"},
      {"((A,B),\n  (C_c,D) ]", "in:2:11: tree 1: expected ',', ')' or ';', found ']'"},
      {"((A,B),(C_c,D)); (", "in:1:19: tree 2: the text ends inside the tree"},
      {";", "in:1:1: tree 1: an empty tree (';' alone)"},
      {"", "in: no tree (a Newick tree ends with ';')"},
      {"  [only a comment]\n", "in: no tree (a Newick tree ends with ';')"},
  };
  for (const Case &c : cases) {
    try {
      parse(c.text);
      ADD_FAILURE() << c.text << ": read";
    } catch (const InputError &e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(NewickReader, GivenTreesAreOrAreNotDuplicationTrees) {
  // Rows A, B, C c, D in chromosome order. ((A,B),(C,D)): the ancestor
  // duplicated, then each of its two copies alone. ((A,C),(B,D)): the
  // ancestor duplicated, then the run of both copies at once. (A,((B,D),C)):
  // B and D are siblings with C between them and no copy after D to pair
  // with C, so no tandem duplication made them.
  EXPECT_TRUE(isDuplicationTree(parse("((A,B),(C_c,D));")[0].tree, 4));
  EXPECT_TRUE(isDuplicationTree(parse("((A,C_c),(B,D));")[0].tree, 4));
  EXPECT_FALSE(isDuplicationTree(parse("(A,((B,D),C_c));")[0].tree, 4));
}

TEST(NewickReader, ReadsAFileAndNamesAMissingOne) {
  const brenvik::test::TempDir dir("newick");
  brenvik::test::spit(dir / "trees.nwk", "((A,B),(C_c,D));\n(A,(B,(C_c,D)));\n");
  EXPECT_EQ(readNewickTrees(dir / "trees.nwk", kNames).size(), 2u);
  try {
    readNewickTrees(dir / "none.nwk", kNames);
    ADD_FAILURE() << "a missing file read";
  } catch (const InputError &e) {
    EXPECT_EQ(std::string(e.what()).rfind(dir / "none.nwk", 0), 0u) << e.what();
  }
}

}  // namespace

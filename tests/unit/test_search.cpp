// The exhaustive search: order of meeting, counts, the best-tree list, the
// progress lines, the tree stores, and scoring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/tree_fixtures.h"
#include "tree/search/fitch.h"
#include "tree/search/workspace.h"
#include "tree/tree.h"

using brenvik::test::formOf;
using brenvik::test::GlobalAlignment;
using brenvik::test::listForms;
using brenvik::test::OwnedTree;

namespace {

// Runs one search over the global alignment as the worker does, and returns
// what it printed.
void searchUncaptured() {
  initTreeStores(nb_species);
  initDupliTree();
  initTree(dt_root->stree, nb_species);
  reInitTreeStores(nb_species);
  buildChildren(dt_root, nb_species);
}

std::string search() {
  initTreeStores(nb_species);
  initDupliTree();
  initTree(dt_root->stree, nb_species);
  reInitTreeStores(nb_species);
  testing::internal::CaptureStdout();
  buildChildren(dt_root, nb_species);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// The progress output with its tree numbers made relative to the first one,
// since the count runs on for the whole process.
std::string relative(const std::string &out) {
  std::smatch m;
  const std::regex line("arbre ([0-9]+) ");
  if (!std::regex_search(out, m, line)) return out;
  const long first = std::stol(m[1]);
  std::string result;
  std::string rest = out;
  while (std::regex_search(rest, m, line)) {
    result += m.prefix().str() + "arbre " + std::to_string(std::stol(m[1]) - first + 1) + " ";
    rest = m.suffix().str();
  }
  return result + rest;
}

std::string lines(int from, int to, int leaves) {
  std::string out;
  for (int k = from; k <= to; ++k)
    out += "arbre " + std::to_string(k) + " (numleaves=" + std::to_string(leaves) + ")\n";
  return out;
}

}  // namespace

// With no columns every tree scores 0, so the list shows the order of meeting:
// the first met at the head, the others after it in reverse order.
TEST(Search, CompleteTreesInOrderOfMeeting) {
  {
    GlobalAlignment a({"", "", ""}, 0);
    search();
    EXPECT_EQ(listForms(), (std::vector<std::string>{"((2,3),4)", "(2,(3,4))"}));
  }
  {
    GlobalAlignment a({"", "", "", ""}, 0);
    const std::string out = search();
    EXPECT_EQ(relative(out), lines(1, 1, 4) + "p=0\n" + lines(2, 6, 4));
    EXPECT_EQ(listForms(),
              (std::vector<std::string>{"(((3,4),5),6)", "((3,5),(4,6))", "(3,(4,(5,6)))",
                                        "(3,((4,5),6))", "((3,4),(5,6))", "((3,(4,5)),6)"}));
    EXPECT_EQ(minpars, 0);
  }
}

TEST(Search, NumberOfDuplicationTreesAndStoreSizes) {
  const std::vector<long> trees{1, 2, 6, 22, 92, 420, 2042, 10404};
  for (int rows = 2; rows <= 9; ++rows) {
    GlobalAlignment a(std::vector<std::string>(static_cast<std::size_t>(rows), "A"));
    const std::string out = search();
    long count = 0;
    for (std::size_t at = out.find("arbre "); at != std::string::npos;
         at = out.find("arbre ", at + 1))
      ++count;
    EXPECT_EQ(count, trees[static_cast<std::size_t>(rows - 2)]) << rows << " rows";
    long listed = 0;
    for (tree *t = firsttree; t != nullptr; t = t->next) ++listed;
    EXPECT_EQ(listed, count) << "every tree scores 0";
    if (rows == 9) {
      const std::vector<int> sizes{6, 20, 77, 336, 1602, 8124, 43048};
      for (int L = 3; L <= 9; ++L)
        EXPECT_EQ(treestores[L]->numnodes, sizes[static_cast<std::size_t>(L - 3)]) << L;
      EXPECT_EQ(treestores[1]->numnodes, 1);
      EXPECT_EQ(treestores[2]->numnodes, 1);
    }
  }
}

// Ten rows pass the 50000 trie nodes a store once held: the store grows.
TEST(Search, TenRowsGrowTheStoreOfCompleteTrees) {
  GlobalAlignment a(std::vector<std::string>(10, "AC"));
  const std::string out = search();
  EXPECT_NE(out.find("arbre "), std::string::npos);
  EXPECT_EQ(treestores[10]->numnodes, 235607);
  long listed = 0;
  for (tree *t = firsttree; t != nullptr; t = t->next) ++listed;
  EXPECT_EQ(listed, 54954);
}

TEST(Search, BestTreeListCases) {
  struct Case {
    std::vector<std::string> rows;
    int score;
    std::vector<std::string> list;
    std::string progress;  // relative numbering
  };
  const std::vector<Case> cases = {
      {{"A", "A", "C", "C"},
       1,
       {"(((3,4),5),6)", "(3,(4,(5,6)))", "((3,4),(5,6))"},
       lines(1, 1, 4) + "p=1\n" + lines(2, 6, 4)},
      {{"A", "C", "A", "C"},
       1,
       {"((3,5),(4,6))"},
       lines(1, 1, 4) + "p=2\n" + lines(2, 6, 4) + "p=1\n"},
      {{"A", "C", "-", "A"},
       1,
       {"(((3,4),5),6)", "((3,5),(4,6))", "(3,(4,(5,6)))", "(3,((4,5),6))", "((3,4),(5,6))",
        "((3,(4,5)),6)"},
       lines(1, 1, 4) + "p=1\n" + lines(2, 6, 4)},
      {{"AG", "CG", "AG", "CG"},
       1,
       {"((3,5),(4,6))"},
       lines(1, 1, 4) + "p=2\n" + lines(2, 6, 4) + "p=1\n"},
      {{"ACGT", "ACGA"}, 1, {"(1,2)"}, lines(1, 1, 2) + "p=1\n"},
      {{"AC", "TG", "CA"},
       4,
       {"((2,3),4)", "(2,(3,4))"},
       lines(1, 1, 3) + "p=4\n" + lines(2, 2, 3)},
  };
  for (const auto &c : cases) {
    GlobalAlignment a(c.rows);
    const std::string out = search();
    EXPECT_EQ(minpars, c.score) << c.rows[0];
    EXPECT_EQ(listForms(), c.list) << c.rows[0];
    EXPECT_EQ(relative(out), c.progress) << c.rows[0];
    EXPECT_EQ(formOf(dt_root->stree),
              "(" + std::to_string(c.rows.size() - 1) + "," + std::to_string(c.rows.size()) + ")")
        << "the root tree is never changed";
  }
}

// Two searches in one process: the count runs on, and the second list and
// score are the second search's own even when its score is higher.
TEST(Search, SecondSearchNumbersOnAndKeepsItsOwnList) {
  GlobalAlignment first({"A", "A", "A", "A"});
  const std::string out1 = search();
  EXPECT_EQ(minpars, 0);
  GlobalAlignment second({"A", "C", "G", "T"});
  const std::string out2 = search();
  const long n1 = std::stol(out1.substr(6));
  const long n2 = std::stol(out2.substr(6));
  EXPECT_EQ(n2, n1 + 6);
  EXPECT_EQ(minpars, 3);
  long listed = 0;
  for (tree *t = firsttree; t != nullptr; t = t->next) ++listed;
  EXPECT_EQ(listed, 6);
}

// The search workspace runs the same search on stores of its own: for each
// alignment, the score, the best trees in list order and the size of the
// store of complete trees that buildChildren gives over the globals, with one
// workspace reused throughout. Wrong shapes are refused naming the subject.
TEST(SearchWorkspace, GivesWhatBuildChildrenGivesOnItsOwnStores) {
  const int n = 5, cols = 30, slots = 2 * n - 1;
  brenvik::SearchWorkspace ws(n);
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<std::string> rows(n, std::string(cols, 'A'));
    for (auto &row : rows) {
      for (char &c : row) c = "ACGT-"[random() % 5];
    }
    GlobalAlignment a(rows);
    searchUncaptured();
    testing::internal::CaptureStdout();  // the module's search prints its progress
    const brenvik::SearchResult r = ws.search(rows, cols);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(r.score, minpars);
    std::size_t k = 0;
    for (tree *t = firsttree; t != nullptr; t = t->next, ++k) {
      ASSERT_LT(k, r.trees.size());
      EXPECT_EQ(r.trees[k].nodes, std::vector<int>(t->nodes, t->nodes + slots)) << k;
      EXPECT_EQ(r.trees[k].children, std::vector<int>(t->children[0], t->children[0] + 2 * slots))
          << k;
    }
    EXPECT_EQ(k, r.trees.size());
    EXPECT_EQ(ws.storeNodes(n), treestores[n]->numnodes);
  }
  brenvik::WorkspaceSearch how;
  how.subject = "replicate 7";
  const auto refusal = [&](const std::vector<std::string> &rows, int ncols) -> std::string {
    try {
      ws.search(rows, ncols, how);
    } catch (const std::invalid_argument &e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(refusal({"A", "A"}, 1), "replicate 7 has 2 rows, not 5");
  EXPECT_EQ(refusal({"AC", "AC", "A", "AC", "AC"}, 2), "replicate 7 has a row of 1 columns, not 2");
  EXPECT_THROW(brenvik::SearchWorkspace(1), std::invalid_argument);
  EXPECT_THROW(brenvik::SearchWorkspace(kMaxSearchRows + 1), std::invalid_argument);
}

TEST(Search, BadCharacterEndsTheProcess) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        GlobalAlignment a({"ACGT", "AcGT"});
        (void)std::freopen("/dev/null", "r", stdin);
        searchUncaptured();
      },
      testing::ExitedWithCode(1),
      "^ACGT\nAcGT\nc: mauvais caractere! \\(node=1, pos=1 \\(entre A et G\\)\\)$");
}

// The first bad character in the scoring order of the first complete tree:
// the lowest column, then the first leaf of the walk; neighbours outside the
// row show as blanks.
TEST(Search, BadCharacterIsTheFirstInScoringOrder) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        GlobalAlignment a({"NCG", "AXG", "ACG"});
        (void)std::freopen("/dev/null", "r", stdin);
        searchUncaptured();
      },
      testing::ExitedWithCode(1),
      "^NCG\nAXG\nACG\nN: mauvais caractere! \\(node=0, pos=0 \\(entre   et C\\)\\)$");
}

TEST(Scoring, GetMinimum) {
  int v[] = {5, 3, 3, 7};
  EXPECT_EQ(getMinimum(v, 4), 3);
  EXPECT_EQ(getMinimum(v, 1), 5);
  EXPECT_EQ(getMinimum(v, 0), 2147483647);
}

TEST(Scoring, GapsAndColumnsOfGaps) {
  GlobalAlignment a({"-A-", "-A-", "-CC"});
  OwnedTree t(allocTree(3));
  initTree(t.get(), 3);
  duplicateByUneqRecomb(t.get(), 0, 0);
  EXPECT_EQ(getParcimony(t.get()), 1);
}

// The bit-parallel scorer against the cost-vector scorer on random
// alignments and random trees, at the column counts around word edges.
TEST(Scoring, FitchMatchesCostVectors) {
  const unsigned seed = 20261215;
  std::mt19937 gen(seed);
  const char alphabet[] = "ACGT-";
  for (int cols : {0, 1, 63, 64, 65, 255, 256, 257}) {
    for (int rows : {2, 5, 9}) {
      std::vector<std::string> r(static_cast<std::size_t>(rows));
      for (auto &s : r) {
        for (int c = 0; c < cols; ++c) s += alphabet[gen() % (gen() % 4 == 0 ? 5 : 4)];
      }
      GlobalAlignment a(r, cols);
      brenvik::FitchScorer portable(data, rows, cols, brenvik::FitchPath::Portable);
      brenvik::FitchScorer automatic(data, rows, cols);
      for (int trial = 0; trial < 20; ++trial) {
        OwnedTree t(allocTree(rows));
        initTree(t.get(), rows);
        while (t->numleaves < rows) {
          const int len = 1 + static_cast<int>(gen() % static_cast<unsigned>(std::min(
                                                           t->numleaves, rows - t->numleaves)));
          const int i = static_cast<int>(gen() % static_cast<unsigned>(t->numleaves - len + 1));
          duplicateByUneqRecomb(t.get(), i, i + len - 1);
        }
        const int expected = getParcimony(t.get());
        EXPECT_EQ(portable.score(t.get()), expected)
            << "seed " << seed << " cols " << cols << " rows " << rows;
        EXPECT_EQ(automatic.score(t.get()), expected)
            << "seed " << seed << " cols " << cols << " rows " << rows;
      }
    }
  }
}

TEST(Scoring, NbTopol) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(nbTopol(3), 2);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "nbTopol(3);\nlim = 2\nfor a=1; a<=1; a++\nnbTopol(2);\n");
  testing::internal::CaptureStdout();
  const std::vector<int> expected{0, 1, 2, 7, 32, 183, 1240};
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(nbTopol(n), expected[static_cast<std::size_t>(n - 1)]);
  EXPECT_EQ(nbTopol(0), 0);
  std::fflush(stdout);
  (void)testing::internal::GetCapturedStdout();
}

TEST(Scoring, ShowInitialDataset) {
  GlobalAlignment a({"AC", "G-"});
  testing::internal::CaptureStdout();
  showInitialDataset();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "AC\nG-\n");
}

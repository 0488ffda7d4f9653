// The tree printers, the best-tree listing and the tree list file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/best_list.h"
#include "common/tree_fixtures.h"
#include "tree/model/tree_list_writer.h"
#include "tree/tree.h"

using brenvik::test::BestList;
using brenvik::test::caterpillar;
using brenvik::test::caterpillarForm;
using brenvik::test::grownTree;
using brenvik::test::OwnedTree;
using brenvik::test::stdoutOf;

namespace {

// Everything written to a temporary stream by `action`, which gets it open.
std::string fileOf(const std::function<void(FILE *)> &action) {
  FILE *fp = std::tmpfile();
  // A function that returns a value cannot use ASSERT, so the failure is recorded here and the
  // next line returns.
  EXPECT_NE(fp, nullptr);
  if (fp == nullptr) return {};
  action(fp);
  // Checked before rewind, which clears the stream's error flag.
  EXPECT_EQ(std::ferror(fp), 0);
  std::rewind(fp);
  std::string out;
  // The character is held as an int so that EOF stays distinct from every byte value.
  for (int c = std::fgetc(fp); c != EOF; c = std::fgetc(fp)) out += static_cast<char>(c);
  std::fclose(fp);
  return out;
}

// A braced list would copy its element, while push_back with a move hands over the tree.
std::vector<OwnedTree> treesOf(OwnedTree a) {
  std::vector<OwnedTree> v;
  v.push_back(std::move(a));
  return v;
}

// The tree (4,((5,7),(6,8))): capacity 5, internal nodes 0 to 3.
OwnedTree fiveLeafTree() { return grownTree(5, {{1, 1}, {1, 2}}); }

}  // namespace

TEST(TreePrinters, RootTreeOfCapacityTwo) {
  struct Case {
    const char *name;
    std::function<void(tree *)> print;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"showTree", showTree, "-1->0\n"},
      {"showOrder", showOrder, "\n"},
      {"showNodes", showNodes, "0, children 1 et 2\n1, children -1 et -1\n2, children -1 et -1\n"},
      {"showAllNodes", showAllNodes,
       "node\tparent\tchildren (numintnodes=1, "
       "numleaves=2)\n0\t-1\t1,2\n1\t0\t-1,-1\n2\t0\t-1,-1\n"},
      {"showNodesInLine", showNodesInLine, "-1 0 0 "},
      {"DFTraverse", [](tree *t) { DFTraverse(t, 0); },
       "node 0 est une node interne\nnode 1 est une feuille\nnode 2 est une feuille\n"},
  };
  // All the printers get the same tree: a root and two leaves. showTree goes by numnodes, which
  // counts just the root here, so it prints one line.
  OwnedTree t = grownTree(2, {});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stdoutOf([&] { c.print(t.get()); }), c.expected);
  }
}

TEST(TreePrinters, SlotListingsCoverEveryCapacitySlot) {
  // Capacity 5 with three leaves in use: slots 2, 3, 7 and 8 are unused and
  // still printed, with parent -1 and children -1 and -1.
  OwnedTree t = grownTree(5, {{1, 1}});
  // One parent per slot, 2 * 5 - 1 = 9 in all: leaf 4 and node 1 hang below the root, leaves 5 and
  // 6 below node 1. The trailing space is part of the format.
  EXPECT_EQ(stdoutOf([&] { showNodesInLine(t.get()); }), "-1 0 -1 -1 0 1 1 -1 -1 ");
  EXPECT_EQ(stdoutOf([&] { showNodes(t.get()); }),
            "0, children 4 et 1\n1, children 5 et 6\n2, children -1 et -1\n"
            "3, children -1 et -1\n4, children -1 et -1\n5, children -1 et -1\n"
            "6, children -1 et -1\n7, children -1 et -1\n8, children -1 et -1\n");
  EXPECT_EQ(stdoutOf([&] { showAllNodes(t.get()); }),
            "node\tparent\tchildren (numintnodes=2, numleaves=3)\n"
            "0\t-1\t4,1\n1\t0\t5,6\n2\t-1\t-1,-1\n3\t-1\t-1,-1\n4\t0\t-1,-1\n"
            "5\t1\t-1,-1\n6\t1\t-1,-1\n7\t-1\t-1,-1\n8\t-1\t-1,-1\n");
}

TEST(TreePrinters, ShowTreePrintsTheSlotsHandedOut) {
  // A tree grown with divide counts its slots in numnodes: every node prints.
  OwnedTree t(allocTree(3));
  initTree(t.get(), 3);
  // divide returns the slot of the first new child, 1 here, so the second call splits that child
  // into 3 and 4.
  const int first = divide(t.get(), 0);
  divide(t.get(), first);
  EXPECT_EQ(stdoutOf([&] { showTree(t.get()); }), "-1->0\n0->1\n0->2\n1->3\n1->4\n");

  // A relabelled copy counts beyond its slots (numnodes 1 + 2n - 1 = 2T):
  // only the slots that exist are printed.
  OwnedTree full = caterpillar(3);
  OwnedTree copy(getCopyRelabelled(full.get()));
  // Confirms that the count really exceeds the slots, 6 against 5; otherwise the next check would
  // not test the limit.
  ASSERT_GT(copy->numnodes, copy->maxnodes);
  EXPECT_EQ(stdoutOf([&] { showTree(copy.get()); }), "-1->0\n0->1\n0->2\n2->3\n2->4\n");
}

TEST(TreePrinters, DepthFirstTraversalIsPreorder) {
  OwnedTree t = fiveLeafTree();
  // The children are visited in stored order, so leaf 4 comes before the whole subtree of node 1.
  EXPECT_EQ(stdoutOf([&] { DFTraverse(t.get(), 0); }),
            "node 0 est une node interne\n"
            "node 4 est une feuille\n"
            "node 1 est une node interne\n"
            "node 2 est une node interne\n"
            "node 5 est une feuille\n"
            "node 7 est une feuille\n"
            "node 3 est une node interne\n"
            "node 6 est une feuille\n"
            "node 8 est une feuille\n");
  // From an inner node only its subtree.
  EXPECT_EQ(stdoutOf([&] { DFTraverse(t.get(), 3); }),
            "node 3 est une node interne\nnode 6 est une feuille\nnode 8 est une feuille\n");
}

TEST(BestTreeListing, ScoreLineThenOneLinePerTreeInListOrder) {
  std::vector<OwnedTree> trees;
  trees.push_back(grownTree(2, {}));
  // The score is handed in and not computed from the trees, so any number serves to check the
  // first line.
  BestList one(std::move(trees), 3, 2);
  EXPECT_EQ(stdoutOf(showGoodTrees), "Min parcimonie = 3\n-1 0 0  (1,2)\n");
  EXPECT_EQ(fileOf(saveTreesToFile), "(1,2);\n");

  std::vector<OwnedTree> two;
  two.push_back(fiveLeafTree());
  two.push_back(grownTree(5, {{1, 1}, {0, 0}}));  // ((4,5),(6,7)), slot 8 unused
  BestList list(std::move(two), 17, 5);
  // A tree's line holds the parent of each slot, including -1 for unused ones, and then its form.
  // The second tree shows this with slots 3 and 8.
  EXPECT_EQ(stdoutOf(showGoodTrees),
            "Min parcimonie = 17\n"
            "-1 0 1 1 0 2 3 2 3  (4,((5,7),(6,8)))\n"
            "-1 0 0 -1 2 2 1 1 -1  ((4,5),(6,7))\n");
  // The file has neither score nor parents, just one form per line closed by a semicolon.
  EXPECT_EQ(fileOf(saveTreesToFile), "(4,((5,7),(6,8)));\n((4,5),(6,7));\n");
}

TEST(BestTreeListing, TheListWriterWritesTheListItIsGivenAsSaveTreesToFileDoes) {
  std::vector<OwnedTree> two;
  two.push_back(fiveLeafTree());
  two.push_back(grownTree(5, {{1, 1}, {0, 0}}));
  BestList list(std::move(two), 17, 5);
  const std::string saved = fileOf(saveTreesToFile);
  // Taken before the next BestList puts its own trees on the global list.
  tree *head = list[0];
  {
    BestList other(treesOf(grownTree(2, {})), 3, 2);  // the global list is another one
    // Equal text shows that the writer follows the head it is given and not firsttree, which at
    // this point leads to a different tree.
    EXPECT_EQ(fileOf([&](FILE *fp) { brenvik::writeTreeList(fp, head); }), saved);
    EXPECT_EQ(firsttree, other[0]);
  }
  // A null head is an empty list and writes nothing.
  EXPECT_EQ(fileOf([](FILE *fp) { brenvik::writeTreeList(fp, nullptr); }), "");
}

TEST(BestTreeListing, EmptyListHasScoreLineAloneAndEmptyFile) {
  BestList none({}, 42, 0);
  EXPECT_EQ(stdoutOf(showGoodTrees), "Min parcimonie = 42\n");
  EXPECT_EQ(fileOf(saveTreesToFile), "");
}

TEST(BestTreeListing, FormsOfLargeTreesAreWrittenWhole) {
  // 21 leaves need 102 characters and 40 leaves far more than 100 bytes.
  for (int n : {20, 21, 40}) {
    SCOPED_TRACE(n);
    const std::string form = caterpillarForm(n);
    // The capacity equals the leaf count, so the leaf labels run from n - 1 to 2n - 2.
    BestList list(treesOf(caterpillar(n)), 1, n);
    EXPECT_EQ(fileOf(saveTreesToFile), form + ";\n");
    const std::string listing = stdoutOf(showGoodTrees);
    const std::string tail = "  " + form + "\n";
    // Keeps the subtraction below from wrapping around if the listing is too short.
    ASSERT_GE(listing.size(), tail.size());
    EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail);
  }
  // The labels are 20 to 40, two digits each: 42 digits, 20 pairs of parentheses and 20 commas
  // make 42 + 40 + 20 = 102.
  EXPECT_EQ(caterpillarForm(21).size(), 102u);
}

TEST(BestTreeListing, FailedWriteStaysVisibleToTheCaller) {
  // A writable array, because mkstemp replaces the X characters in place.
  char path[] = "/tmp/brenvik_printers_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // Opened for reading, so that each write to the stream fails and sets its error flag.
  FILE *readOnly = std::fopen(path, "r");
  ASSERT_NE(readOnly, nullptr);

  BestList list(treesOf(fiveLeafTree()), 1, 5);
  const std::string printed = stdoutOf([&] { saveTreesToFile(readOnly); });
  EXPECT_NE(std::ferror(readOnly), 0);  // the write failed and the caller can tell
  EXPECT_EQ(printed, "");               // nothing else is reported

  std::fclose(readOnly);
  std::remove(path);
}

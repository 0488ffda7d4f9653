// The duplication tree record: numbering, the duplication event, copies,
// label vectors and the parenthesised form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/tree_fixtures.h"
#include "tree/model/record_internal.h"
#include "tree/tree.h"

using brenvik::test::formOf;
using brenvik::test::OwnedTree;
using brenvik::test::parentsOf;
using brenvik::test::vectorOf;

namespace {

// Checks the tree record by building small trees and comparing parent arrays, child pairs, label
// vectors and printed forms with hand-worked values. In a record of capacity T, slots 0 to T-2
// hold internal nodes and slots T-1 to 2T-2 hold leaves from left to right, with -1 for no link. A
// test first calls allocTree, then initTree for the two-leaf root tree, and grows that with
// duplicateByUneqRecomb, whose two arguments are the first and last leaf positions of the run,
// counted from 0 and both included.
std::vector<int> pairsOf(const tree *t) {
  std::vector<int> out;
  for (int k = 0; k < t->maxnodes; ++k) {
    out.push_back(t->children[k][0]);
    out.push_back(t->children[k][1]);
  }
  return out;
}

}  // namespace

// A binary tree with 5 leaves has 4 internal nodes, hence 9 slots.
TEST(TreeRecord, AllocSetsCapacityFields) {
  OwnedTree t(allocTree(5));
  EXPECT_EQ(t->maxnodes, 9);
  EXPECT_EQ(t->maxintnodes, 4);
  EXPECT_EQ(t->maxleaves, 5);
  EXPECT_EQ(t->maxadjnodes, 5);
}

TEST(TreeRecord, RootTreeOfCapacityTwo) {
  OwnedTree t(allocTree(2));
  initTree(t.get(), 2);
  EXPECT_EQ(parentsOf(t.get()), (std::vector<int>{-1, 0, 0}));
  EXPECT_EQ(pairsOf(t.get()), (std::vector<int>{1, 2, -1, -1, -1, -1}));
  EXPECT_EQ(formOf(t.get()), "(1,2)");
  EXPECT_EQ(vectorOf(t.get()), (std::vector<int>{-1, 0, 0}));
  // numnodes is not the sum of the two counts below: the root tree already links three nodes. It
  // is the next slot that divide hands out.
  EXPECT_EQ(t->numnodes, 1);
  EXPECT_EQ(t->numintnodes, 1);
  EXPECT_EQ(t->numleaves, 2);
}

TEST(TreeRecord, RootTreeIsTheSameForAnyCapacityAndAfterReset) {
  for (int T : {3, 5, 12}) {
    OwnedTree t(allocTree(T));
    initTree(t.get(), T);
    // Dirties the record first, so that the second initTree has links and counts to clear.
    duplicateByUneqRecomb(t.get(), 0, 0);
    initTree(t.get(), T);
    EXPECT_EQ(formOf(t.get()), "(" + std::to_string(T - 1) + "," + std::to_string(T) + ")");
    EXPECT_EQ(vectorOf(t.get()), (std::vector<int>{-1, 0, 0}));
    for (int k = 1; k < t->maxnodes; ++k) {
      if (k == T - 1 || k == T) continue;
      EXPECT_EQ(t->nodes[k], -1) << "slot " << k;
      EXPECT_EQ(t->children[k][0], -1) << "slot " << k;
    }
  }
}

// The worked example of capacity 5: (4,5) -> (4,(5,6)) -> (4,((5,7),(6,8))).
TEST(TreeRecord, RootTreeNeedsTwoLeaves) {
  // The death test matches stderr only, so dup2 sends the child's stdout there.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        initTree(allocTree(1), 1);
      },
      testing::ExitedWithCode(1), "au moins 2 feuilles");
}

TEST(DuplicationEvent, WorkedExampleOfCapacityFive) {
  OwnedTree t(allocTree(5));
  initTree(t.get(), 5);
  duplicateByUneqRecomb(t.get(), 1, 1);
  EXPECT_EQ(parentsOf(t.get()), (std::vector<int>{-1, 0, -1, -1, 0, 1, 1, -1, -1}));
  EXPECT_EQ(formOf(t.get()), "(4,(5,6))");
  EXPECT_EQ(t->numintnodes, 2);
  EXPECT_EQ(t->numleaves, 3);

  // Positions 1 and 2 are slots 5 and 6. They become internal nodes 2 and 3, and the two copies of
  // the run lie side by side as 5,6 and 7,8, so node 2 gets (5,7) and node 3 gets (6,8).
  duplicateByUneqRecomb(t.get(), 1, 2);
  EXPECT_EQ(parentsOf(t.get()), (std::vector<int>{-1, 0, 1, 1, 0, 2, 3, 2, 3}));
  EXPECT_EQ(pairsOf(t.get()),
            (std::vector<int>{4, 1, 2, 3, 5, 7, 6, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(formOf(t.get()), "(4,((5,7),(6,8)))");
  EXPECT_EQ(vectorOf(t.get()), (std::vector<int>{-1, 0, 1, 1, 0, 2, 3, 2, 3}));
  EXPECT_EQ(t->numintnodes, 4);
  EXPECT_EQ(t->numleaves, 5);
}

// Two histories of one tree: different internal numbering, one label vector.
TEST(DuplicationEvent, TwoHistoriesGiveOneLabelVector) {
  OwnedTree a(allocTree(5));
  initTree(a.get(), 5);
  duplicateByUneqRecomb(a.get(), 1, 1);
  duplicateByUneqRecomb(a.get(), 0, 0);  // leaves after the run move right
  EXPECT_EQ(parentsOf(a.get()), (std::vector<int>{-1, 0, 0, -1, 2, 2, 1, 1, -1}));
  EXPECT_EQ(a->children[1][0], 6);
  EXPECT_EQ(a->children[1][1], 7);
  EXPECT_EQ(formOf(a.get()), "((4,5),(6,7))");

  OwnedTree b(allocTree(5));
  initTree(b.get(), 5);
  duplicateByUneqRecomb(b.get(), 0, 0);
  duplicateByUneqRecomb(b.get(), 2, 2);
  EXPECT_EQ(parentsOf(b.get()), (std::vector<int>{-1, 0, 0, -1, 1, 1, 2, 2, -1}));
  EXPECT_EQ(formOf(b.get()), "((4,5),(6,7))");

  // Seven entries for 3 internal nodes and 4 leaves, with unused slots left out. The parent of the
  // first two leaves is node 2 in a and node 1 in b, but label 1 in both vectors.
  const std::vector<int> expected{-1, 0, 0, 1, 1, 2, 2};
  EXPECT_EQ(vectorOf(a.get()), expected);
  EXPECT_EQ(vectorOf(b.get()), expected);
}

TEST(DuplicationEvent, WholeTreeAndLastLeaf) {
  OwnedTree t(allocTree(4));
  initTree(t.get(), 4);
  duplicateByUneqRecomb(t.get(), 0, 1);
  EXPECT_EQ(formOf(t.get()), "((3,5),(4,6))");
  EXPECT_EQ(t->children[0][0], 1);
  EXPECT_EQ(t->children[0][1], 2);

  OwnedTree u(allocTree(4));
  initTree(u.get(), 4);
  duplicateByUneqRecomb(u.get(), 1, 1);  // the last leaf alone: nothing moves
  EXPECT_EQ(formOf(u.get()), "(3,(4,5))");
  EXPECT_EQ(u->children[1][0], 4);
  EXPECT_EQ(u->children[1][1], 5);
}

// Duplicating position 0 moves leaf 4 to slot 5, so its parent's pair must be updated, and here
// that pair no longer names it. The expected message holds è as the single Latin-1 byte E8, not as
// UTF-8.
TEST(DuplicationEvent, InconsistentParentEndsTheProcess) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        tree *t = allocTree(4);
        initTree(t, 4);
        t->children[0][1] = 2;  // leaf 4 no longer listed by its parent
        duplicateByUneqRecomb(t, 0, 0);
      },
      testing::ExitedWithCode(1), "^Probl\xE8me!\n$");
}

TEST(Copies, PlainCopyEqualsSourceAndIsIndependent) {
  OwnedTree t(allocTree(5));
  initTree(t.get(), 5);
  duplicateByUneqRecomb(t.get(), 1, 1);
  OwnedTree c(getCopyOfTree(t.get()));
  EXPECT_EQ(parentsOf(c.get()), parentsOf(t.get()));
  EXPECT_EQ(pairsOf(c.get()), pairsOf(t.get()));
  EXPECT_EQ(c->numnodes, t->numnodes);
  EXPECT_EQ(c->numintnodes, t->numintnodes);
  EXPECT_EQ(c->numleaves, t->numleaves);
  EXPECT_EQ(c->maxintnodes, t->maxintnodes);
  // Growing the copy must leave the source's form alone, which would fail if both shared their
  // link arrays.
  duplicateByUneqRecomb(c.get(), 0, 0);
  EXPECT_EQ(formOf(t.get()), "(4,(5,6))");
}

// The relabelled copies of (4,(5,6)) in capacity 5.
TEST(Copies, RelabelledCopies) {
  OwnedTree t(allocTree(5));
  initTree(t.get(), 5);
  duplicateByUneqRecomb(t.get(), 1, 1);
  OwnedTree r1(getCopyRelabelled(t.get()));
  OwnedTree r2(getCopyRelabelled2(t.get()));
  // The first copy numbers the five nodes without gaps, so leaf 4 becomes 1 and internal node 1
  // becomes 2. The second keeps leaves in their own range from slot 4.
  EXPECT_EQ(parentsOf(r1.get()), (std::vector<int>{-1, 0, 0, 2, 2, -1, -1, -1, -1}));
  EXPECT_EQ(parentsOf(r2.get()), (std::vector<int>{-1, 0, -1, -1, 0, 1, 1, -1, -1}));
  EXPECT_EQ(r1->numnodes, 6);
  EXPECT_EQ(r2->numnodes, 6);
  for (int k = 0; k < r2->maxnodes; ++k) {
    EXPECT_EQ(r1->children[k][0], -1);
    EXPECT_EQ(r2->children[k][1], -1);
  }
}

TEST(ParenthesisedForm, LengthsAtTwentyAndTwentyOneLeaves) {
  // Each internal node prints three characters and each leaf its slot number. With 20 leaves the
  // slots are 19 to 38, giving 19 * 3 + 20 * 2 = 97; with 21 leaves, 20 * 3 + 21 * 2 = 102.
  for (auto [leaves, chars] : {std::pair{2, 5}, {20, 97}, {21, 102}}) {
    OwnedTree t(allocTree(leaves));
    initTree(t.get(), leaves);
    while (t->numleaves < leaves)
      duplicateByUneqRecomb(t.get(), t->numleaves - 1, t->numleaves - 1);
    EXPECT_EQ(formOf(t.get()).size(), static_cast<std::size_t>(chars)) << leaves << " leaves";
    // The extra character is the terminating null.
    EXPECT_GE(treeTextSize(t.get()), chars + 1);
  }
}

TEST(ParenthesisedForm, AppendsToTheText) {
  OwnedTree t(allocTree(3));
  initTree(t.get(), 3);
  char buf[100] = "x=";
  saveTree(t.get(), 0, buf);
  EXPECT_STREQ(buf, "x=(2,3)");
}

TEST(Divide, NumbersSequentially) {
  OwnedTree t(allocTree(3));
  initTree(t.get(), 3);
  // Unlinks the root's two leaves so that divide starts from a node without children.
  t->children[0][0] = t->children[0][1] = -1;
  EXPECT_EQ(divide(t.get(), 0), 1);
  EXPECT_EQ(divide(t.get(), 1), 3);
  EXPECT_EQ(t->numnodes, 5);
  EXPECT_EQ(t->nodes[3], 1);
  EXPECT_EQ(t->nodes[4], 1);
  EXPECT_EQ(t->children[1][0], 3);
}

TEST(InitDupliTree, MakesARootTreeAndResetsTheScore) {
  // nb_species is a global that sets the capacity of the tree made by initDupliTree, so it is put
  // back for later tests.
  const int saved = nb_species;
  nb_species = 4;
  minpars = 3;
  initDupliTree();
  initDupliTree();  // the previous holder is released, not leaked
  ASSERT_NE(dt_root, nullptr);
  EXPECT_EQ(formOf(dt_root->stree), "(3,4)");
  EXPECT_EQ(minpars, 2147483647);
  nb_species = saved;
}

// The fused label vector of the search equals the relabelled copy's vector on
// every tree that the search meets (all trees of up to 7 leaves).
TEST(LabelVector, FusedPathMatchesRelabelledCopy) {
  const int T = 7;
  std::vector<tree *> frontier;
  tree *root = allocTree(T);
  initTree(root, T);
  frontier.push_back(root);
  int checked = 0;
  while (!frontier.empty()) {
    tree *t = frontier.back();
    frontier.pop_back();
    std::vector<int> fused(static_cast<std::size_t>(t->numintnodes + t->numleaves));
    const int len = brenvik::labelVectorInto(t, fused.data());
    ASSERT_EQ(len, static_cast<int>(fused.size()));
    EXPECT_EQ(fused, vectorOf(t));
    ++checked;
    // The run has i + 1 leaves and adds as many, so numleaves + i < T keeps the result within
    // capacity. Two leaves give three children: runs (0,0), (1,1) and (0,1).
    for (int i = 0; t->numleaves + i < T; ++i) {
      for (int j = 0; j + i < t->numleaves; ++j) {
        tree *c = getCopyOfTree(t);
        duplicateByUneqRecomb(c, j, i + j);
        frontier.push_back(c);
      }
    }
    // destroy leaves the record itself allocated, so free must follow it.
    destroy(t);
    std::free(t);
  }
  // Counts visits, not distinct trees, since several histories can reach one tree. For 2 to 7
  // leaves the visits are 1 + 2 + 7 + 32 + 183 + 1240 = 1465.
  EXPECT_GT(checked, 1000);
}

// Splits of tree nodes, the support table over the best-tree list, the
// listings, and the quiet core that computes split support without printing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/best_list.h"
#include "common/tree_fixtures.h"
#include "tree/support/splits.h"
#include "tree/tree.h"

using brenvik::test::BestList;
using brenvik::test::caterpillar;
using brenvik::test::grownTree;
using brenvik::test::OwnedTree;
using brenvik::test::stdoutOf;
using brenvik::test::SupportTablesGuard;

namespace {

// Root 0 over node 1 and the leaf at position 2; node 1 over positions 0, 1.
// Capacity 3: leaves in slots 2, 3, 4.
OwnedTree threeLeafTree() { return grownTree(3, {{0, 0}}); }

// Four leaves in slots 3 to 6.
OwnedTree fourA() { return grownTree(4, {{1, 1}, {1, 1}}); }  // (3,((4,5),6))
// Event {0, 0} splits position 0, giving ((0,1),2); event {2, 2} then splits position 2, giving
// ((0,1),(2,3)). Adding 3 to each position gives the slots.
OwnedTree fourB() { return grownTree(4, {{0, 0}, {2, 2}}); }  // ((3,4),(5,6))
OwnedTree fourC() { return caterpillar(4); }                  // (3,(4,(5,6)))

// Takes makers instead of trees because elements of a braced list can be copied out but not moved.
// A maker named twice also yields two separate trees.
std::vector<OwnedTree> listOf(std::vector<std::function<OwnedTree()>> makers) {
  std::vector<OwnedTree> trees;
  for (auto &make : makers) trees.push_back(make());
  return trees;
}

std::vector<short> entries(const short *v, int n) { return std::vector<short>(v, v + n); }

// No code is negative, so an entry that splitCodes leaves unwritten shows up as -99 in a
// comparison.
std::vector<int> codesOf(const tree *t) {
  std::vector<int> codes(static_cast<std::size_t>(t->numintnodes), -99);
  brenvik::splitCodes(t, codes.data());
  return codes;
}

// Copies the global table, so the values outlive a later count or a new reference. It needs
// initBipartitions to have run with n leaves: 4 cells for n = 3, 8 for n = 4.
std::vector<float> tableCells(int n) {
  return std::vector<float>(partition_cnt, partition_cnt + brenvik::supportTableSize(n));
}

// Frees the vectors but not the array holding them, which belongs to the caller. Entries still
// null are harmless to free.
void releaseVectors(short **bipart, int m) {
  for (int i = 0; i < m; ++i) std::free(bipart[i]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Splits of one subtree
// ---------------------------------------------------------------------------

TEST(SubtreeSplits, ThreeLeafTreeInAllThreeForms) {
  OwnedTree t = threeLeafTree();
  ASSERT_EQ(brenvik::test::formOf(t.get()), "((2,3),4)");

  short *bipart[2] = {nullptr, nullptr};
  short *root = nullptr;
  // A node is printed after its children, so the root comes last. Position 0 is the highest bit: 1
  // 1 0 reads as 6 and 1 1 1 as 7.
  EXPECT_EQ(stdoutOf([&] { root = getBiPartitions3(t.get(), 0, bipart); }),
            "node 1 : 1 1 0 6 \nnode 0 : 1 1 1 7 \n");
  // The returned root vector is the one stored in bipart[0], so releasing the array's entries
  // frees it; a separate free would be a double free.
  EXPECT_EQ(root, bipart[0]);
  ASSERT_NE(bipart[1], nullptr);
  EXPECT_EQ(entries(bipart[0], 3), (std::vector<short>{1, 1, 1}));
  EXPECT_EQ(entries(bipart[1], 3), (std::vector<short>{1, 1, 0}));
  releaseVectors(bipart, 2);

  short *vec = nullptr;
  // This form returns a single vector that the caller frees, and its lines carry no node number.
  EXPECT_EQ(stdoutOf([&] { vec = getBiPartitions2(t.get(), 0); }), "1 1 0 6 \n1 1 1 7 \n");
  EXPECT_EQ(entries(vec, 3), (std::vector<short>{1, 1, 1}));
  std::free(vec);

  char *text = nullptr;
  // The text form joins slot numbers without a separator: slots 2 and 3 give "23", then the root
  // adds slot 4.
  EXPECT_EQ(stdoutOf([&] { text = getBiPartitions(t.get(), 0); }),
            "bipartition : 23\nbipartition : 234\n");
  EXPECT_STREQ(text, "234");
  std::free(text);
}

TEST(SubtreeSplits, LeafGivesItsOwnEntryAndPrintsNothing) {
  OwnedTree t = threeLeafTree();
  short *bipart[2] = {nullptr, nullptr};
  short *leaf = nullptr;
  // Slot 3 is position 1, because leaves start at slot 2. A leaf's vector is not stored in bipart,
  // so unlike the root's it needs its own free.
  EXPECT_EQ(stdoutOf([&] { leaf = getBiPartitions3(t.get(), 3, bipart); }), "");
  EXPECT_EQ(entries(leaf, 3), (std::vector<short>{0, 1, 0}));
  EXPECT_EQ(bipart[0], nullptr);
  EXPECT_EQ(bipart[1], nullptr);
  std::free(leaf);

  char *text = nullptr;
  EXPECT_EQ(stdoutOf([&] { text = getBiPartitions(t.get(), 4); }), "");
  EXPECT_STREQ(text, "4");
  std::free(text);
}

TEST(SubtreeSplits, FourLeafCodesArePrintedUnfolded) {
  OwnedTree t = fourB();
  short *bipart[3] = {nullptr, nullptr, nullptr};
  // Node 1 covers positions 0 and 1 and prints 12, the raw code; splitCodes would give 3 for the
  // same node. The return value can be dropped because bipart[0] holds it.
  EXPECT_EQ(stdoutOf([&] { getBiPartitions3(t.get(), 0, bipart); }),
            "node 1 : 1 1 0 0 12 \nnode 2 : 0 0 1 1 3 \nnode 0 : 1 1 1 1 15 \n");
  releaseVectors(bipart, 3);
}

TEST(SubtreeSplits, LeafNumberTextsOfLargeTreesAreWhole) {
  // 60 leaves: the root's text has 2 * 60 = 120 characters.
  const int n = 60;
  OwnedTree t = caterpillar(n);
  std::string whole;
  // The slots run from 59 to 118: 41 numbers of two digits and 19 of three, 139 characters in all.
  // Passing 99 also checks the change in width.
  for (int slot = n - 1; slot <= 2 * n - 2; ++slot) whole += std::to_string(slot);
  char *text = nullptr;
  const std::string out = stdoutOf([&] { text = getBiPartitions(t.get(), 0); });
  EXPECT_EQ(std::string(text), whole);
  std::free(text);
  // The innermost node's line comes first, the root's last.
  EXPECT_EQ(out.substr(0, 22), "bipartition : 117118\nb");
  // The final line is compared from the end, so the 57 lines between the first and the last are
  // left unchecked.
  const std::string last = "bipartition : " + whole + "\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

TEST(SubtreeSplitsDeathTest, NullArrayFailsTheAssertion) {
  OwnedTree t = threeLeafTree();
  // The pattern is matched against what the child process writes to standard error before it dies.
  EXPECT_DEATH(getBiPartitions3(t.get(), 0, nullptr), "bipart != 0");
}

// ---------------------------------------------------------------------------
// Canonical codes (quiet core)
// ---------------------------------------------------------------------------

TEST(SplitCodes, FoldToTheSideWithoutPositionZero) {
  // A set of leaves and its complement describe the same split, so one code stands for both. A
  // code with the top bit set, meaning position 0 is inside, becomes 2^n - 1 - code: for three
  // leaves 110 = 6 becomes 7 - 6 = 1, and the root's 111 = 7 becomes 0.
  struct Case {
    const char *name;
    std::function<OwnedTree()> make;
    std::vector<int> codes;
  };
  const std::vector<Case> cases = {
      {"three leaves: node 1 over 0,1 folds to position 2 alone", threeLeafTree, {0, 1}},
      // node 2 over positions 1,2 (0110 = 6) stays 6; node 1 over 1,2,3 is 7.
      {"(3,((4,5),6))", fourA, {0, 7, 6}},
      // node 1 over 0,1 (1100 = 12) folds to 3, the code of node 2 over 2,3.
      {"((3,4),(5,6))", fourB, {0, 3, 3}},
      {"(3,(4,(5,6)))", fourC, {0, 7, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OwnedTree t = c.make();
    std::vector<int> codes;
    // The capture doubles as a check that computing codes prints nothing.
    EXPECT_EQ(stdoutOf([&] { codes = codesOf(t.get()); }), "");
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(SplitCodes, AgreeWithMembershipVectorsOnEveryDuplicationTree) {
  // Every history of duplication events up to n leaves; for each complete
  // tree the codes must be the folded codes of the printed vectors.
  int checked = 0;
  for (int n = 3; n <= 6; ++n) {
    // Recursion by reference to the std::function itself: each call either checks a complete tree
    // or tries every next event on it.
    std::function<void(tree *)> grow = [&](tree *t) {
      if (t->numleaves == n) {
        std::vector<short *> bipart(static_cast<std::size_t>(t->numintnodes), nullptr);
        // The captured text is discarded; the vectors in bipart are what the check needs.
        stdoutOf([&] { getBiPartitions3(t, 0, bipart.data()); });
        const std::vector<int> codes = codesOf(t);
        for (int i = 0; i < t->numintnodes; ++i) {
          int code = 0;
          for (int k = 0; k < n; ++k) code |= bipart[i][k] << (n - 1 - k);
          // Position 0 sits at bit n - 1, so a code below 2^(n-1) leaves it out and stays. For n =
          // 4, 0110 = 6 stays 6, while 1100 = 12 becomes 15 - 12 = 3.
          const int expected = code < (1 << (n - 1)) ? code : (1 << n) - 1 - code;
          ASSERT_EQ(codes[i], expected) << brenvik::test::formOf(t) << " node " << i;
        }
        releaseVectors(bipart.data(), t->numintnodes);
        ++checked;
        return;
      }
      for (int i = 0; i < t->numleaves; ++i) {
        // Copying positions i to j adds j - i + 1 leaves, and the bound drops events that would
        // pass n. From 3 leaves towards n = 4, single positions are all that remain.
        for (int j = i; j < t->numleaves && t->numleaves + j - i + 1 <= n; ++j) {
          // Each event works on its own copy, since the loops go on to try other events on the
          // unchanged t.
          OwnedTree c(getCopyOfTree(t));
          duplicateByUneqRecomb(c.get(), i, j);
          grow(c.get());
        }
      }
    };
    // With no events the tree is a root over two leaves, with room for n.
    OwnedTree root = grownTree(n, {});
    grow(root.get());
  }
  // Guards against a recursion that checks nothing and passes. With j - i + 1 leaves added per
  // event, n = 3 to 6 give 2, 7, 32 and 183 histories, 224 in all.
  EXPECT_GT(checked, 100);
}

TEST(SplitCodes, ThirtyLeavesIsTheLimit) {
  // Folded codes stay below 2^(n-1), so the table has that many cells: 1, 4 and 2^29 for these
  // leaf counts.
  EXPECT_EQ(brenvik::supportTableSize(1), 1);
  EXPECT_EQ(brenvik::supportTableSize(3), 4);
  EXPECT_EQ(brenvik::supportTableSize(30), 1 << 29);

  // Node i of the caterpillar holds positions i..29: code 2^(30-i)-1, below
  // 2^29 from i = 1 on, so unfolded; the root folds to 0.
  OwnedTree t = caterpillar(30);
  const std::vector<int> codes = codesOf(t.get());
  // The loop below reads up to index 28, so a wrong size has to stop the test here.
  ASSERT_EQ(codes.size(), 29u);
  EXPECT_EQ(codes[0], 0);
  for (int i = 1; i < 29; ++i) EXPECT_EQ(codes[i], (1 << (30 - i)) - 1) << "node " << i;
}

// ---------------------------------------------------------------------------
// Support table over the best-tree list
// ---------------------------------------------------------------------------

TEST(SupportCounts, ThreeLeafReferenceTree) {
  // The second argument is the score shown as "Min parcimonie", the third becomes nb_species.
  BestList list(listOf({threeLeafTree}), 4, 3);
  SupportTablesGuard tables(2);

  EXPECT_EQ(stdoutOf(initBipartitions), "node 1 : 1 1 0 6 \nnode 0 : 1 1 1 7 \n");
  ASSERT_NE(initial_bip, nullptr);
  // initial_bip holds folded codes, so node 1 reads 1, while initial_bip_complete keeps the
  // unfolded 1 1 0. The table is allocated at this point but all zero until a count.
  EXPECT_EQ(initial_bip[0], 0);
  EXPECT_EQ(initial_bip[1], 1);
  EXPECT_EQ(entries(initial_bip_complete[0], 3), (std::vector<short>{1, 1, 1}));
  EXPECT_EQ(entries(initial_bip_complete[1], 3), (std::vector<short>{1, 1, 0}));
  EXPECT_EQ(tableCells(3), (std::vector<float>{0, 0, 0, 0}));

  EXPECT_EQ(stdoutOf(countBipartitions), "node 1 : 1 1 0 6 \nnode 0 : 1 1 1 7 \n");
  // A single tree adds a full share of 1 per internal node: the root to cell 0, node 1 to cell 1.
  EXPECT_EQ(stdoutOf(showAllBipartitions),
            "p=0, cnt=1.00\np=1, cnt=1.00\np=2, cnt=0.00\np=3, cnt=0.00\n");
  // Stars come from the unfolded vector and the index from the folded code, so cell 1 is drawn
  // with stars at positions 0 and 1.
  EXPECT_EQ(stdoutOf(showGoodPartitions),
            "Bonnes partitions\n"
            "2\t3\t4\t\n"
            "*\t*\t*\tp[0]=1.000\n"
            "*\t*\t.\tp[1]=1.000\n");
}

TEST(SupportCounts, SharesOfEveryTreeAddUpAndRepeatedCountsDouble) {
  // A (codes 0 7 6), B (0 3 3), C (0 7 3), each tree's node adding 1/3.
  BestList list(listOf({fourA, fourB, fourC}), 9, 4);
  SupportTablesGuard tables(3);
  stdoutOf(initBipartitions);
  // The first tree of the list is the reference, here A.
  EXPECT_EQ(std::vector<int>(initial_bip, initial_bip + 3), (std::vector<int>{0, 7, 6}));

  const std::string lines = stdoutOf(countBipartitions);
  // The lines of all three trees, in list order (the last is C's root).
  EXPECT_EQ(lines.substr(0, 45), "node 2 : 0 1 1 0 6 \nnode 1 : 0 1 1 1 7 \nnode ");
  EXPECT_EQ(lines.substr(lines.size() - 21), "node 0 : 1 1 1 1 15 \n");

  // Every root adds to cell 0, giving 3/3. Cell 7 gets A and C, cell 6 A alone.
  std::vector<float> cells = tableCells(4);
  EXPECT_FLOAT_EQ(cells[0], 1.0f);
  EXPECT_FLOAT_EQ(cells[3], 1.0f);  // B twice (both root children), C once
  EXPECT_FLOAT_EQ(cells[6], 1.0f / 3);
  EXPECT_FLOAT_EQ(cells[7], 2.0f / 3);
  for (int p : {1, 2, 4, 5}) EXPECT_EQ(cells[p], 0.0f) << "cell " << p;
  EXPECT_EQ(stdoutOf(showAllBipartitions),
            "p=0, cnt=1.00\np=1, cnt=0.00\np=2, cnt=0.00\np=3, cnt=1.00\n"
            "p=4, cnt=0.00\np=5, cnt=0.00\np=6, cnt=0.33\np=7, cnt=0.67\n");
  // Only splits of the reference are listed, in node order. Cell 3 reaches 1.000 but is not a
  // split of A, so it has no line.
  EXPECT_EQ(stdoutOf(showGoodPartitions),
            "Bonnes partitions\n"
            "3\t4\t5\t6\t\n"
            "*\t*\t*\t*\tp[0]=1.000\n"
            ".\t*\t*\t*\tp[7]=0.667\n"
            ".\t*\t*\t.\tp[6]=0.333\n");

  // Counting adds to the table without clearing it, so a second pass over the same list doubles
  // every cell.
  stdoutOf(countBipartitions);
  cells = tableCells(4);
  EXPECT_FLOAT_EQ(cells[0], 2.0f);
  EXPECT_FLOAT_EQ(cells[3], 2.0f);
  EXPECT_FLOAT_EQ(cells[6], 2.0f / 3);
  EXPECT_FLOAT_EQ(cells[7], 4.0f / 3);

  // A new reference starts from zero (and releases the tables it replaces).
  stdoutOf(initBipartitions);
  EXPECT_EQ(tableCells(4), std::vector<float>(8, 0.0f));
  stdoutOf(countBipartitions);
  EXPECT_FLOAT_EQ(tableCells(4)[7], 2.0f / 3);
}

TEST(SupportCounts, RootWithTwoInternalChildrenAddsTwoShares) {
  BestList list(listOf({fourB}), 2, 4);
  SupportTablesGuard tables(3);
  stdoutOf(initBipartitions);
  stdoutOf(countBipartitions);
  // Both children of the root fold to code 3, so one tree gives that cell 2: a cell can exceed the
  // number of trees counted divided by the list's length.
  EXPECT_EQ(tableCells(4), (std::vector<float>{1, 0, 0, 2, 0, 0, 0, 0}));
}

TEST(SupportCounts, QuietCoreAddsWhatCountAddsWithoutPrinting) {
  BestList list(listOf({fourA, fourB, fourC, fourA, fourC, fourC, fourB}), 9, 4);
  SupportTablesGuard tables(3);
  stdoutOf(initBipartitions);
  stdoutOf(countBipartitions);
  const std::vector<float> counted = tableCells(4);

  std::vector<float> quiet(static_cast<std::size_t>(brenvik::supportTableSize(4)), 0.0f);
  // The pointers follow list order, which matters because float sums depend on the order of the
  // additions.
  const std::vector<tree *> trees = list.pointers();
  EXPECT_EQ(stdoutOf([&] {
              brenvik::addTreeShares(quiet.data(), trees.data(), static_cast<int>(trees.size()));
            }),
            "");
  // Compared exactly, without tolerance, so both routes must round alike at each addition.
  EXPECT_EQ(quiet, counted);
  // Shares are 1/k in double, summed in double, stored as float.
  float cell7 = 0.0f;
  // Cell 7 receives five of the seven shares, from two A and three C. The sum is cut to float
  // after every step, so a plain 5.0f / 7 might differ in the last bit.
  for (int k = 0; k < 5; ++k) cell7 = static_cast<float>(static_cast<double>(cell7) + 1.0 / 7);
  EXPECT_EQ(quiet[7], cell7);

  // No trees: nothing added.
  brenvik::addTreeShares(quiet.data(), trees.data(), 0);
  EXPECT_EQ(quiet, counted);
}

TEST(SupportCounts, EmptyListCountsNothing) {
  BestList reference(listOf({fourA}), 1, 4);
  SupportTablesGuard tables(3);
  stdoutOf(initBipartitions);
  {
    // The reference still comes from the first list. Counting over an empty list is accepted,
    // whereas taking a reference from one is refused.
    BestList none({}, 1, 4);
    EXPECT_EQ(stdoutOf(countBipartitions), "");
  }
  EXPECT_EQ(tableCells(4), std::vector<float>(8, 0.0f));
}

// ---------------------------------------------------------------------------
// Listings of the best-tree list with splits
// ---------------------------------------------------------------------------

TEST(PartitionListings, EveryTreeWithItsSplits) {
  BestList list(listOf({threeLeafTree, [] { return caterpillar(3); }}), 5, 3);
  // Before each form come the parents by slot: in -1 0 1 1 0 the root has none, node 1 and slot 4
  // hang from the root, and slots 2 and 3 from node 1.
  EXPECT_EQ(stdoutOf(showPartitions),
            "Min parcimonie = 5\n"
            "-1 0 1 1 0  ((2,3),4)\n"
            "1 1 0 6 \n1 1 1 7 \n"
            "-1 0 0 1 1  (2,(3,4))\n"
            "0 1 1 3 \n1 1 1 7 \n");
  // From the second tree on, with every node's vector in slot order.
  EXPECT_EQ(stdoutOf(showPartitions2),
            "Min parcimonie = 5\n"
            "-1 0 0 1 1  (2,(3,4))\n"
            "node 1 : 0 1 1 3 \nnode 0 : 1 1 1 7 \n"
            "node 0 : 1 1 1 \nnode 1 : 0 1 1 \n");
}

TEST(PartitionListings, HeaderAloneWhenNothingToShow) {
  {
    BestList none({}, 8, 3);
    EXPECT_EQ(stdoutOf(showPartitions), "Min parcimonie = 8\n");
    EXPECT_EQ(stdoutOf(showPartitions2), "Min parcimonie = 8\n");
  }
  BestList one(listOf({threeLeafTree}), 6, 3);
  // This listing starts at the second tree, so a list of one tree shows the header alone.
  EXPECT_EQ(stdoutOf(showPartitions2), "Min parcimonie = 6\n");
}

TEST(PartitionListings, LargeTreeFormsAreWhole) {
  const int n = 25;
  BestList list(listOf({[] { return caterpillar(25); }}), 1, n);
  const std::string out = stdoutOf(showPartitions);
  const std::string form = brenvik::test::caterpillarForm(n);
  // The spaces in front and the line end behind make the match cover the whole form: 24 nodes of
  // three marks each and 25 two-digit slots, 122 characters.
  EXPECT_NE(out.find("  " + form + "\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Refusals: a clear message on standard output and exit status 1
// ---------------------------------------------------------------------------

TEST(SupportRefusalsDeathTest, EachProblemIsNamed) {
  struct Case {
    const char *name;
    std::function<void()> run;
    const char *message;
  };
  const std::vector<Case> cases = {
      {"reference from an empty list",
       [] {
         BestList none({}, 1, 3);
         initBipartitions();
       },
       "liste des meilleurs arbres est vide"},
      {"count before any reference", [] { countBipartitions(); },
       "n.existent pas, initBipartitions"},
      {"support table before any reference", [] { showAllBipartitions(); }, "initBipartitions"},
      {"good partitions before any reference", [] { showGoodPartitions(); }, "initBipartitions"},
      {"list whose second tree has fewer leaves",
       [] {
         // The reference is taken from the first tree without complaint; the count is what
         // compares the later trees with it.
         BestList list(listOf({fourA, threeLeafTree}), 1, 4);
         initBipartitions();
         countBipartitions();
       },
       "l'arbre 2 de la liste a 3 feuilles et 2 noeuds internes, le premier arbre 4 feuilles "
       "et 3"},
      {"list whose third tree has other internal nodes",
       [] {
         BestList list(listOf({fourA, fourB, fourC}), 1, 4);
         // Index 2 is the third tree, numbered 3 in the message. Its leaf count still agrees, so
         // the internal node count alone causes the refusal.
         list[2]->numintnodes = 2;
         initBipartitions();
         countBipartitions();
       },
       "l'arbre 3 de la liste a 4 feuilles et 2 noeuds internes"},
      {"list replaced by larger trees since the reference",
       [] {
         {
           // The block ends the small list's life while the reference taken from it stays, so the
           // next count meets trees of another size.
           BestList small(listOf({threeLeafTree}), 1, 3);
           initBipartitions();
         }
         BestList large(listOf({fourA}), 1, 4);
         countBipartitions();
       },
       "les arbres de la liste ont 4 feuilles, l'arbre de r.f.rence en avait 3"},
      {"support table over another row count",
       [] {
         // The tree has 3 leaves but nb_species is 4, so the listing would cover a table of the
         // wrong size.
         BestList list(listOf({threeLeafTree}), 1, 4);
         initBipartitions();
         showAllBipartitions();
       },
       "nb_species vaut 4, mais l'arbre de r.f.rence a 3 feuilles"},
      {"good partitions over another row count",
       [] {
         BestList list(listOf({fourA}), 1, 3);
         initBipartitions();
         showGoodPartitions();
       },
       "nb_species vaut 3, mais l'arbre de r.f.rence a 4 feuilles"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The refusals go to standard output, but the death test matches standard error, so the child
    // first points one at the other. Dots in the patterns match any single character. Globals
    // changed by a case vanish with its child process.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          c.run();
        },
        testing::ExitedWithCode(1), c.message);
  }
}

TEST(SupportRefusalsDeathTest, MoreThanThirtyLeaves) {
  const char *message = "l'arbre a 31 feuilles, or les codes de bipartition";
  const std::vector<std::pair<const char *, std::function<void(tree *)>>> cases = {
      {"splitCodes",
       [](tree *t) {
         // Forty entries exceed the 30 internal nodes of a 31-leaf tree, so the buffer cannot be
         // the cause of an ending.
         std::vector<int> c(40);
         brenvik::splitCodes(t, c.data());
       }},
      {"supportTableSize", [](tree *) { brenvik::supportTableSize(31); }},
      {"addTreeShares",
       [](tree *t) {
         // One cell is enough because the refusal has to come before anything is added.
         float cell = 0;
         brenvik::addTreeShares(&cell, &t, 1);
       }},
      {"getBiPartitions3",
       [](tree *t) {
         std::vector<short *> b(40);
         getBiPartitions3(t, 0, b.data());
       }},
      {"getBiPartitions2", [](tree *t) { getBiPartitions2(t, 0); }},
      {"initBipartitions",
       [](tree *t) {
         // Setting the list head directly is enough here, and the change stays in the child
         // process.
         firsttree = t;
         initBipartitions();
       }},
      {"showPartitions",
       [](tree *t) {
         firsttree = t;
         showPartitions();
       }},
  };
  OwnedTree t = caterpillar(31);
  for (const auto &[name, run] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          dup2(2, 1);
          run(t.get());
        },
        testing::ExitedWithCode(1), message);
  }
}

TEST(SupportRefusalsDeathTest, InconsistentTreesEndWithTheProblemMessage) {
  struct Case {
    const char *name;
    std::function<void(tree *)> breakIt;
    std::function<void(tree *)> run;
  };
  const std::vector<Case> cases = {
      {"a child outside the record", [](tree *t) { t->children[0][1] = 7; },
       [](tree *t) {
         // A tree of capacity 3 has slots 0 to 4, so child 7 lies outside it.
         short *b[2] = {nullptr, nullptr};
         getBiPartitions3(t, 0, b);
       }},
      {"a leaf met twice", [](tree *t) { t->children[1][1] = 2; },
       [](tree *t) {
         // Node 1 now names slot 2 twice and slot 3 is not reached.
         int codes[2];
         brenvik::splitCodes(t, codes);
       }},
      {"links running in a circle", [](tree *t) { t->children[1][0] = 0; },
       [](tree *t) { std::free(getBiPartitions(t, 0)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case, so one broken link does not carry over to the next.
    OwnedTree t = threeLeafTree();
    c.breakIt(t.get());
    // The accented letter is the single byte E8, and the closing $ requires the message to be the
    // last thing written.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          c.run(t.get());
        },
        testing::ExitedWithCode(1), "Probl\xE8me!\n$");
  }
}

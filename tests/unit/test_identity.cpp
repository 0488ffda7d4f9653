// Tree identity and duplicate removal: re-rooting, comparison as unrooted
// trees (checked against the trees' sets of splits), and the removal of
// identical trees from the best-tree list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tree/tree.h"

namespace {

// One internal node and its two children, given as slot numbers. A tree of n leaves takes n - 1
// pairs, as the three pairs of each four-leaf example below.
struct Pair {
  int node;
  int first;
  int second;
};

// A tree of capacity T with the given child pairs (internal nodes 0 to
// pairs.size() - 1); parents follow from the pairs.
tree *makeTree(int T, const std::vector<Pair> &pairs) {
  tree *t = allocTree(T);
  initTree(t, T);
  for (int k = 0; k < t->maxnodes; ++k) {
    // initTree has already put a starting tree in the slots. Wiping them leaves the links to the
    // given pairs alone, and a slot that no pair mentions keeps -1, which the helpers below read
    // as unused or childless.
    t->nodes[k] = -1;
    t->children[k][0] = -1;
    t->children[k][1] = -1;
  }
  // A slot named as child by two pairs ends with the parent of the later one. Contradictory pairs
  // are accepted without complaint, and the death tests use that to build broken trees.
  for (const Pair &p : pairs) {
    t->children[p.node][0] = p.first;
    t->children[p.node][1] = p.second;
    t->nodes[p.first] = p.node;
    t->nodes[p.second] = p.node;
  }
  t->numintnodes = static_cast<int>(pairs.size());
  // A binary tree has one leaf more than it has internal nodes, so three pairs make four leaves
  // whatever the capacity T.
  t->numleaves = static_cast<int>(pairs.size()) + 1;
  return t;
}

// destroy does not free the tree struct itself, so the free has to follow it.
void release(tree *t) {
  destroy(t);
  std::free(t);
}

// Lets unique_ptr free trees through release, so they are also freed when a failed ASSERT returns
// early from a test.
struct TreeDeleter {
  void operator()(tree *t) const { release(t); }
};
using Owned = std::unique_ptr<tree, TreeDeleter>;

// Copies the parents of all capacity slots, used or not, so that comparing two snapshots also
// shows a change in an unused slot.
std::vector<int> parentsOf(const tree *t) { return {t->nodes, t->nodes + t->maxnodes}; }

// Flattens the pairs in slot order: the children of slot k stand at 2k and 2k + 1. The order
// within a pair is kept, so swapped children count as a difference.
std::vector<int> childrenOf(const tree *t) {
  std::vector<int> out;
  for (int k = 0; k < t->maxnodes; ++k) {
    out.push_back(t->children[k][0]);
    out.push_back(t->children[k][1]);
  }
  return out;
}

// The text form serves as a key for rooted trees: it tells apart two rootings of the same unrooted
// tree, which splitsOf does not.
std::string formOf(tree *t) {
  std::vector<char> buf(static_cast<std::size_t>(treeTextSize(t)), '\0');
  saveTree(t, 0, buf.data());
  return buf.data();
}

// Leaves below v, bit p for the leaf at position p.
unsigned leavesBelow(const tree *t, int v) {
  // Leaf slots start at maxintnodes: with capacity 4, slot 5 is position 5 - 3 = 2 and gives the
  // mask 4. The mask must have a bit for each leaf, which limits this helper to small trees.
  if (t->children[v][0] == -1) return 1u << (v - t->maxintnodes);
  return leavesBelow(t, t->children[v][0]) | leavesBelow(t, t->children[v][1]);
}

// The splits of the unrooted tree, each as the side without leaf position 0.
// Two trees over the same leaves are the same unrooted tree exactly when
// these sets are equal.
std::set<unsigned> splitsOf(const tree *t) {
  // One bit per leaf in use, 63 for six leaves. This expects the leaves to fill the first
  // numleaves leaf slots without a gap.
  const unsigned all = (1u << t->numleaves) - 1;
  std::set<unsigned> out;
  // Each node but the root stands for the edge above it, and cutting that edge splits the leaves
  // in two. Node 0 has no such edge.
  for (int v = 1; v < t->maxnodes; ++v) {
    if (t->nodes[v] == -1) continue;
    unsigned side = leavesBelow(t, v);
    // An edge can be described by either of its sides, so one is fixed. In fourLeavesA node 1
    // holds leaves 3 and 4, mask 3, which becomes 15 ^ 3 = 12. Node 2 gives 12 directly, and the
    // set merges the two edges at the root into one split, as an unrooted tree requires.
    if (side & 1u) side = all ^ side;
    out.insert(side);
  }
  return out;
}

// Every parent lists its child and every child names its parent; all the
// tree's nodes hang below node 0.
void expectConsistent(const tree *t) {
  EXPECT_EQ(t->nodes[0], -1);
  int reached = 0;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    ++reached;
    // Without this bound a cycle would keep the walk going forever. A failed ASSERT leaves this
    // helper but not the test that called it.
    ASSERT_LE(reached, t->maxnodes) << "cycle below node 0";
    if (t->children[v][0] == -1) continue;
    for (int c : {t->children[v][0], t->children[v][1]}) {
      ASSERT_GE(c, 0);
      ASSERT_LT(c, t->maxnodes);
      EXPECT_EQ(t->nodes[c], v) << "child " << c << " of " << v;
      stack.push_back(c);
    }
  }
  // Equality shows that no node in use is detached from the root, which the walk alone would not
  // notice.
  EXPECT_EQ(reached, t->numintnodes + t->numleaves);
}

// Every complete duplication tree of T leaves, each once, by form.
void grow(tree *t, int T, std::map<std::string, Owned> *out) {
  const int n = t->numleaves;
  if (n == T) {
    const std::string form = formOf(t);
    // Different orders of events can lead to the same tree: duplicating the first leaf and then
    // the second, or the other way round, gives two cherries both times. The form as key keeps one
    // of them.
    if (out->count(form) == 0) (*out)[form] = Owned(getCopyOfTree(t));
    return;
  }
  for (int i = 0; i < n; ++i) {
    // A block from i to j adds j - i + 1 leaves, so the bound skips events that would overshoot T.
    // With two leaves and T = 3, the single-leaf blocks fit and the block of both does not.
    for (int j = i; j < n && n + (j - i + 1) <= T; ++j) {
      // The event changes the tree in place, so each branch works on its own copy and t stays
      // intact for the next block.
      Owned c(getCopyOfTree(t));
      duplicateByUneqRecomb(c.get(), i, j);
      grow(c.get(), T, out);
    }
  }
}

std::vector<Owned> duplicationTrees(int T) {
  Owned root(allocTree(T));
  initTree(root.get(), T);
  std::map<std::string, Owned> byForm;
  grow(root.get(), T, &byForm);
  std::vector<Owned> out;
  // The map hands the trees out sorted by form, so the list has the same order on each run.
  for (auto &entry : byForm) out.push_back(std::move(entry.second));
  return out;
}

// The four-leaf trees of the examples (leaf slots 3 to 6).
tree *fourLeavesA() { return makeTree(4, {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}); }
// As text, A is ((3,4),(5,6)) and B is (3,(4,(5,6))). Both separate 3 and 4 from 5 and 6.
tree *fourLeavesB() { return makeTree(4, {{0, 3, 1}, {1, 4, 2}, {2, 5, 6}}); }  // A, root moved
// C is ((3,5),(4,6)), so its inner split has mask 10 where A and B have 12.
tree *fourLeavesC() { return makeTree(4, {{0, 1, 2}, {1, 3, 5}, {2, 4, 6}}); }  // another split

// ---------------------------------------------------------------------------
// Re-rooting
// ---------------------------------------------------------------------------

struct RerootCase {
  const char *what;
  int T;
  std::vector<Pair> before;
  // The leaf slot next to which the root is to be placed.
  int leaf;
  std::vector<int> parents;   // after
  std::vector<int> children;  // after, pairs of every slot
};

// Rerooting reverses the links on the path from the leaf up to the root. In the third case the
// path is 6, 2, 1, 0: node 0 takes 6 and 2, node 2 puts its former parent 1 where 6 was, and node
// 1 puts 3, the root's other child, where 2 was. Child positions are compared too, so the expected
// pairs fix the exact places.
TEST(IdentityReroot, Examples) {
  const RerootCase cases[] = {
      {"three leaves, at leaf 2",
       3,
       {{0, 1, 4}, {1, 2, 3}},
       2,
       {-1, 0, 0, 1, 1},
       {2, 1, 4, 3, -1, -1, -1, -1, -1, -1}},
      {"four leaves, at leaf 3",
       4,
       {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}},
       3,
       {-1, 0, 1, 0, 1, 2, 2},
       {3, 1, 2, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"four leaves, at leaf 6, two steps below the root",
       4,
       {{0, 1, 3}, {1, 2, 4}, {2, 5, 6}},
       6,
       {-1, 2, 0, 1, 1, 2, 0},
       {6, 2, 3, 4, 5, 1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"parent is the root: unchanged, child order included",
       3,
       {{0, 1, 4}, {1, 3, 2}},
       4,
       {-1, 0, 1, 1, 0},
       {1, 4, 3, 2, -1, -1, -1, -1, -1, -1}},
  };
  for (const RerootCase &c : cases) {
    SCOPED_TRACE(c.what);
    Owned t(makeTree(c.T, c.before));
    const int intnodes = t->numintnodes;
    const int leaves = t->numleaves;
    reroot(t.get(), c.leaf);
    EXPECT_EQ(parentsOf(t.get()), c.parents);
    EXPECT_EQ(childrenOf(t.get()), c.children);
    EXPECT_EQ(t->numintnodes, intnodes);
    EXPECT_EQ(t->numleaves, leaves);
  }
}

TEST(IdentityReroot, EveryLeafOfEveryDuplicationTreeOfSixLeaves) {
  const std::vector<Owned> trees = duplicationTrees(6);
  // Guards against an enumeration that yields next to nothing, with which the loops below would
  // pass without testing much.
  ASSERT_GT(trees.size(), 10u);
  for (const Owned &t : trees) {
    for (int leaf = t->maxintnodes; leaf < t->maxnodes; ++leaf) {
      SCOPED_TRACE(formOf(t.get()) + " at " + std::to_string(leaf));
      Owned c(getCopyOfTree(t.get()));
      const int parent = t->nodes[leaf];
      reroot(c.get(), leaf);
      // The root already lies on the edge above this leaf, so nothing may change, not even the
      // order of children.
      if (parent == 0) {
        EXPECT_EQ(parentsOf(c.get()), parentsOf(t.get()));
        EXPECT_EQ(childrenOf(c.get()), childrenOf(t.get()));
        continue;
      }
      expectConsistent(c.get());
      // The new root lists the leaf first and its former parent second.
      EXPECT_EQ(c->children[0][0], leaf);
      EXPECT_EQ(c->children[0][1], parent);
      // Moving the root must not alter the unrooted tree, so the splits have to survive even
      // though the parents change.
      EXPECT_EQ(splitsOf(c.get()), splitsOf(t.get()));
    }
  }
}

TEST(IdentityRerootDeathTest, InconsistentTreeEndsWithAMessage) {
  struct Case {
    const char *what;
    std::vector<Pair> pairs;
    std::vector<std::pair<int, int>> parentEdits;  // slot, parent
    // Follows the fixed start of the message. Empty for the cycle, where any message about an
    // inconsistent tree will do.
    std::string message;
  };
  // In the first case node 1 lists 5 and 4 while leaf 3 names 1 as its parent, so the step up from
  // 3 finds no place for it. In the last, nodes 1 and 2 name each other as parent, so climbing
  // from leaf 3 would not arrive at node 0.
  const Case cases[] = {
      {"parent does not list the leaf",
       {{0, 1, 2}, {1, 5, 4}, {2, 5, 6}},
       {{3, 1}, {5, 2}},
       "le noeud 3 n'est pas un enfant de son parent 1"},
      {"root does not list the node below it",
       {{0, 2, 2}, {1, 3, 4}, {2, 5, 6}},
       {{1, 0}},
       "le noeud 1 n'est pas un enfant de son parent 0"},
      {"leaf without a parent",
       {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}},
       {{3, -1}},
       "le noeud 3 a pour parent -1, hors de l'arbre"},
      {"parents in a cycle", {{0, 5, 6}, {1, 3, 2}, {2, 1, 4}}, {{1, 2}, {2, 1}}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The statement runs in a child process, whose standard error is matched against the pattern.
    // dup2 sends standard output there as well, so a message printed to either stream is found.
    EXPECT_EXIT(
        {
          dup2(2, 1);
          tree *t = makeTree(4, c.pairs);
          for (const auto &edit : c.parentEdits) t->nodes[edit.first] = edit.second;
          reroot(t, 3);
        },
        testing::ExitedWithCode(1), "Probl\xE8me: arbre incoh\xE9rent, " + c.message);
  }
}

TEST(IdentityRerootDeathTest, SlotOutsideTheTreeEndsWithAMessage) {
  // Capacity 4 has slots 0 to 6, which makes 7 the first one outside. The pattern is written as
  // two literals because a hex escape takes in all hex digits after it, and the e following the
  // accented letter is one.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        reroot(fourLeavesA(), 7);
      },
      testing::ExitedWithCode(1),
      "Probl\xE8me: r\xE9"
      "enracinement au noeud 7, hors de l'arbre");
}

TEST(IdentityRerootDeathTest, InternalSlotBreaksTheAssertion) {
  // The tree module keeps its assertions in every build.
  EXPECT_DEATH(reroot(fourLeavesA(), 2), "node >= t->numintnodes");
}

// ---------------------------------------------------------------------------
// Identity
// ---------------------------------------------------------------------------

TEST(IdentityCompare, Examples) {
  Owned a(fourLeavesA());
  Owned b(fourLeavesB());
  Owned c(fourLeavesC());
  // Asked in both orders, since the answer must not depend on which tree comes first.
  EXPECT_EQ(areIdentical(a.get(), b.get()), 1);
  EXPECT_EQ(areIdentical(b.get(), a.get()), 1);
  EXPECT_EQ(areIdentical(a.get(), c.get()), 0);
  EXPECT_EQ(areIdentical(b.get(), c.get()), 0);
  // The same pointer on both sides: a tree must also be comparable with itself.
  EXPECT_EQ(areIdentical(c.get(), c.get()), 1);

  // Any two trees over three leaves.
  std::vector<Owned> three;
  // Over three leaves each split cuts off a single leaf, so there is just one unrooted tree, and
  // these three differ merely in where the root sits.
  three.emplace_back(makeTree(3, {{0, 1, 4}, {1, 2, 3}}));
  three.emplace_back(makeTree(3, {{0, 2, 1}, {1, 3, 4}}));
  three.emplace_back(makeTree(3, {{0, 1, 3}, {1, 4, 2}}));
  for (const Owned &x : three) {
    for (const Owned &y : three) EXPECT_EQ(areIdentical(x.get(), y.get()), 1);
  }
}

TEST(IdentityCompare, MatchesTheSplitsOfEveryPairOfSixLeafTrees) {
  const std::vector<Owned> trees = duplicationTrees(6);
  std::vector<std::vector<int>> parents, children;
  for (const Owned &t : trees) {
    // Snapshots taken before any comparison, to show afterwards that areIdentical left its
    // arguments unchanged.
    parents.push_back(parentsOf(t.get()));
    children.push_back(childrenOf(t.get()));
  }
  int same = 0, different = 0;
  for (std::size_t i = 0; i < trees.size(); ++i) {
    for (std::size_t j = 0; j < trees.size(); ++j) {
      // The sets of splits give the answer independently of the tree module's own comparison.
      const bool expected = splitsOf(trees[i].get()) == splitsOf(trees[j].get());
      ASSERT_EQ(areIdentical(trees[i].get(), trees[j].get()), expected ? 1 : 0)
          << formOf(trees[i].get()) << " against " << formOf(trees[j].get());
      // Pairs of a tree with itself are left out, as they would make the count of equal pairs
      // positive on their own.
      if (i != j) ++(expected ? same : different);
    }
  }
  // Both answers occur between different trees.
  EXPECT_GT(same, 0);
  EXPECT_GT(different, 0);
  // The trees compared are left as they were.
  for (std::size_t i = 0; i < trees.size(); ++i) {
    EXPECT_EQ(parentsOf(trees[i].get()), parents[i]);
    EXPECT_EQ(childrenOf(trees[i].get()), children[i]);
  }
}

TEST(IdentityCompare, TreesOfDifferentLeafCounts) {
  Owned complete(fourLeavesA());
  Owned partial(allocTree(4));
  initTree(partial.get(), 4);
  duplicateByUneqRecomb(partial.get(), 0, 0);  // ((3,4),5): three leaves of four
  // The shared capacity of 4 must not hide that one tree has four leaves and the other three.
  EXPECT_EQ(areIdentical(complete.get(), partial.get()), 0);
  EXPECT_EQ(areIdentical(partial.get(), complete.get()), 0);
}

TEST(IdentityCompare, IncompleteTreesAreComparedFromTheirFirstLeaf) {
  // Capacity 5, four leaves in slots 4 to 7.
  auto grown = [](std::vector<std::pair<int, int>> events) {
    // Four leaves use three internal nodes, so slots 3 and 8 stay empty. The comparison has to
    // cope with such gaps on both sides of the first leaf slot.
    tree *t = allocTree(5);
    initTree(t, 5);
    for (const auto &e : events) duplicateByUneqRecomb(t, e.first, e.second);
    return Owned(t);
  };
  // Duplicating the block of both leaves pairs each leaf with its copy two positions on, hence 4
  // with 6 and 5 with 7.
  Owned x = grown({{0, 1}});          // ((4,6),(5,7))
  Owned y = grown({{0, 0}, {2, 2}});  // ((4,5),(6,7))
  Owned z = grown({{1, 1}, {2, 2}});  // (4,(5,(6,7)))
  // Pins down how event positions map to leaves, on which the expected answers below rest.
  ASSERT_EQ(formOf(z.get()), "(4,(5,(6,7)))");
  EXPECT_EQ(areIdentical(y.get(), z.get()), 1);  // both split 4,5 | 6,7
  EXPECT_EQ(areIdentical(x.get(), y.get()), 0);
}

TEST(IdentityCompare, CompareTreesNodeByNode) {
  Owned t(makeTree(3, {{0, 1, 4}, {1, 2, 3}}));
  Owned swapped(makeTree(3, {{0, 4, 1}, {1, 3, 2}}));
  Owned other(makeTree(3, {{0, 1, 2}, {1, 3, 4}}));
  // compareTrees looks at rooted subtrees, unlike areIdentical.
  EXPECT_EQ(compareTrees(t.get(), 0, swapped.get(), 0), 1);  // children in either order
  EXPECT_EQ(compareTrees(t.get(), 1, swapped.get(), 1), 1);
  EXPECT_EQ(compareTrees(t.get(), 4, swapped.get(), 4), 1);  // same leaf
  EXPECT_EQ(compareTrees(t.get(), 2, swapped.get(), 3), 0);  // different leaves
  EXPECT_EQ(compareTrees(t.get(), 1, swapped.get(), 4), 0);  // internal against leaf
  EXPECT_EQ(compareTrees(t.get(), 4, swapped.get(), 1), 0);  // leaf against internal
  // ((2,3),4) against (2,(3,4)): one unrooted tree, but not the same below node 0.
  EXPECT_EQ(compareTrees(t.get(), 0, other.get(), 0), 0);    // rooted shapes differ
}

// ---------------------------------------------------------------------------
// Removal from the best-tree list
// ---------------------------------------------------------------------------

class IdentityRemoval : public testing::Test {
 protected:
  // The best-tree list hangs on the global firsttree, so its former value is put aside here and
  // restored after each test.
  void SetUp() override { saved_ = firsttree; }
  void TearDown() override {
    while (firsttree != nullptr) {
      // The link has to be read before the tree holding it is freed.
      tree *next = firsttree->next;
      release(firsttree);
      firsttree = next;
    }
    firsttree = saved_;
  }

  // Links the trees into the best-tree list, in order.
  static void setList(const std::vector<tree *> &trees) {
    firsttree = nullptr;
    // Built from the back, so each tree links to the one already in place and the last one ends
    // the list with null. From here on the list owns the trees, and TearDown frees those still on
    // it.
    for (auto it = trees.rbegin(); it != trees.rend(); ++it) {
      (*it)->next = firsttree;
      firsttree = *it;
    }
  }

  static std::string removeCapturing() {
    // Text still buffered from earlier would otherwise end up in the captured output.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    removeIdenticalTrees();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  static std::vector<tree *> list() {
    std::vector<tree *> out;
    for (tree *t = firsttree; t != nullptr; t = t->next) out.push_back(t);
    return out;
  }

 private:
  tree *saved_ = nullptr;
};

TEST_F(IdentityRemoval, ThreeTreesOverThreeLeavesKeepTheFirst) {
  tree *x = makeTree(3, {{0, 1, 4}, {1, 2, 3}});
  // The kept tree takes part in both comparisons and must come out with its links unchanged.
  const std::vector<int> xParents = parentsOf(x);
  const std::vector<int> xChildren = childrenOf(x);
  setList({x, makeTree(3, {{0, 2, 1}, {1, 3, 4}}), makeTree(3, {{0, 1, 3}, {1, 4, 2}})});
  EXPECT_EQ(removeCapturing(),
            "Examine arbres 0 et 1\nvire un arbre\nExamine arbres 0 et 2\nvire un arbre\n");
  // Compares pointers: the first tree itself must stay, not an equal one.
  EXPECT_EQ(list(), std::vector<tree *>{x});
  EXPECT_EQ(parentsOf(x), xParents);
  EXPECT_EQ(childrenOf(x), xChildren);
}

TEST_F(IdentityRemoval, LaterTreeIdenticalToTheSecond) {
  tree *x = fourLeavesC();
  tree *y = fourLeavesA();
  setList({x, y, fourLeavesB()});
  // The first tree differs from both others, so the duplicate is not found until the second tree's
  // own walk.
  EXPECT_EQ(removeCapturing(),
            "Examine arbres 0 et 1\nExamine arbres 0 et 2\nExamine arbres 1 et 2\nvire un arbre\n");
  EXPECT_EQ(list(), (std::vector<tree *>{x, y}));
}

TEST_F(IdentityRemoval, LaterTreeIdenticalToTheFirst) {
  tree *x = fourLeavesA();
  tree *y = fourLeavesC();
  setList({x, y, fourLeavesB()});
  // With the third tree gone in the first walk, the second has nothing left after it to be
  // compared with.
  EXPECT_EQ(removeCapturing(), "Examine arbres 0 et 1\nExamine arbres 0 et 2\nvire un arbre\n");
  EXPECT_EQ(list(), (std::vector<tree *>{x, y}));
}

TEST_F(IdentityRemoval, PositionsAreCountedInTheListAsItStands) {
  // X, Y, X', Y': after X' goes, Y' is the third tree for the walk of Y.
  tree *x = fourLeavesA();
  tree *y = fourLeavesC();
  setList({x, y, fourLeavesB(), makeTree(4, {{0, 3, 1}, {1, 5, 2}, {2, 4, 6}})});
  // Within a walk the count runs on after a removal, so Y' is still number 3 in the walk of X. The
  // walk of Y counts afresh and finds it at 2.
  EXPECT_EQ(removeCapturing(),
            "Examine arbres 0 et 1\nExamine arbres 0 et 2\nvire un arbre\nExamine arbres 0 et 3\n"
            "Examine arbres 1 et 2\nvire un arbre\n");
  EXPECT_EQ(list(), (std::vector<tree *>{x, y}));
}

TEST_F(IdentityRemoval, OneTreeOrNone) {
  setList({});
  EXPECT_EQ(removeCapturing(), "");
  EXPECT_EQ(firsttree, nullptr);
  tree *x = fourLeavesA();
  setList({x});
  // With fewer than two trees there is no pair to examine, so nothing is printed.
  EXPECT_EQ(removeCapturing(), "");
  EXPECT_EQ(list(), std::vector<tree *>{x});
  EXPECT_EQ(x->next, nullptr);
}

TEST_F(IdentityRemoval, KeepsTheFirstOfEveryUnrootedTreeInOrder) {
  std::vector<Owned> made = duplicationTrees(6);
  std::vector<tree *> trees;
  // The list takes over ownership. If the unique_ptr kept the tree as well, it would be freed
  // twice.
  for (Owned &t : made) trees.push_back(t.release());
  // What must stay: the first tree of each set of splits, in list order.
  std::vector<std::string> expected;
  std::set<std::set<unsigned>> seen;
  for (tree *t : trees) {
    // insert reports true for a set of splits not seen before, so the first tree of each group is
    // recorded. This must happen before the removal, while all trees still exist.
    if (seen.insert(splitsOf(t)).second) expected.push_back(formOf(t));
  }
  // Makes sure that there are duplicates to remove.
  ASSERT_LT(expected.size(), trees.size());
  setList(trees);
  const std::string printed = removeCapturing();
  std::vector<std::string> kept;
  for (tree *t : list()) kept.push_back(formOf(t));
  EXPECT_EQ(kept, expected);
  std::size_t removals = 0;
  for (std::size_t at = printed.find("vire un arbre\n"); at != std::string::npos;
       at = printed.find("vire un arbre\n", at + 1)) {
    ++removals;
  }
  // Each tree dropped must be announced exactly once.
  EXPECT_EQ(removals, trees.size() - expected.size());
}

}  // namespace

// The tree stores: insertion and the spare node, the dense view, emptying.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/tree_fixtures.h"
#include "tree/tree.h"

namespace {

struct StoreDeleter {
  void operator()(suffixtree *s) const {
    destroySuffixTree(s);
    std::free(s);
  }
};
using OwnedStore = std::unique_ptr<suffixtree, StoreDeleter>;

int query(suffixtree *s, std::vector<int> key) {
  return searchTree(s, key.data(), static_cast<int>(key.size()));
}

std::string shown(suffixtree *s, int n = -1) {
  testing::internal::CaptureStdout();
  if (n < 0) {
    showSuffixTree(s);
  } else {
    showSuffixTree_n(s, n);
  }
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(TreeStore, InsertionSpareNodeAndUncomparedLastElement) {
  OwnedStore s(allocSuffixTree(3));
  EXPECT_EQ(s->maxchildren, 5);
  EXPECT_EQ(s->numnodes, 1);
  EXPECT_EQ(query(s.get(), {0, 1, 1, 0}), -1);
  EXPECT_EQ(s->numnodes, 4);
  EXPECT_EQ(query(s.get(), {0, 1, 1, 0}), 0);
  EXPECT_EQ(query(s.get(), {0, 1, 1, 3}), 0);  // last element not compared
  EXPECT_EQ(query(s.get(), {0, 0, 1, 1}), -1);
  EXPECT_EQ(s->numnodes, 6);
  EXPECT_EQ(query(s.get(), {2}), 0);  // a key of one element
  reInitSuffixTree(s.get());
  EXPECT_EQ(s->numnodes, 1);
  EXPECT_EQ(query(s.get(), {0, 1, 1, 0}), -1);
  EXPECT_EQ(s->numnodes, 4);
}

// After the search of 3 rows the store of 3 leaves shows the dense rows,
// cells that lead to spare nodes included.
TEST(TreeStore, DenseViewAfterThreeRowSearch) {
  brenvik::test::GlobalAlignment a({"A", "C", "G"});
  initTreeStores(3);
  initDupliTree();
  reInitTreeStores(3);
  testing::internal::CaptureStdout();
  buildChildren(dt_root, 3);
  std::fflush(stdout);
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown(treestores[3]),
            "0\t0\t[1 -1 -1 -1 -1 ]\t-1\n"
            "1\t0\t[4 2 -1 -1 -1 ]\t0\n"
            "2\t0\t[-1 3 -1 -1 -1 ]\t1\n"
            "3\t0\t[4 -1 -1 -1 -1 ]\t1\n"
            "4\t0\t[-1 5 -1 -1 -1 ]\t0\n"
            "5\t0\t[-1 6 -1 -1 -1 ]\t1\n");
  EXPECT_EQ(shown(treestores[3], 8),
            "0\t0\t[1 -1 -1 -1 -1 ]\n"
            "1\t0\t[4 2 -1 -1 -1 ]\n"
            "2\t0\t[-1 3 -1 -1 -1 ]\n"
            "3\t0\t[4 -1 -1 -1 -1 ]\n"
            "4\t0\t[-1 5 -1 -1 -1 ]\n"
            "5\t0\t[-1 6 -1 -1 -1 ]\n"
            "6\t0\t[-1 -1 -1 -1 -1 ]\n"
            "7\t0\t[-1 -1 -1 -1 -1 ]\n");
  reInitTreeStores(3);
  EXPECT_EQ(shown(treestores[3]), "0\t0\t[-1 -1 -1 -1 -1 ]\t-1\n");
}

// A store grows past any fixed capacity: every key of a large set is
// inserted once and found afterwards.
TEST(TreeStore, GrowsAndKeepsEveryKey) {
  OwnedStore s(allocSuffixTree(8));
  std::vector<std::vector<int>> keys;
  unsigned x = 12345;
  for (int k = 0; k < 30000; ++k) {
    std::vector<int> key(14);
    for (int &e : key) {
      x = x * 1103515245u + 12345u;
      e = static_cast<int>((x >> 16) % 7);
    }
    keys.push_back(key);
  }
  int inserted = 0;
  for (const auto &k : keys) inserted += query(s.get(), k) == -1;
  EXPECT_GT(s->numnodes, 60000);
  int found = 0;
  for (const auto &k : keys) found += query(s.get(), k) == 0;
  EXPECT_EQ(found, 30000);
  EXPECT_LE(inserted, 30000);
}

TEST(TreeStore, AllocAssertsPositiveLeafCount) { EXPECT_DEATH(allocSuffixTree(0), "T>0"); }

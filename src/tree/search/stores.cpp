// The tree stores: one trie of label vectors per leaf count, which tell the
// search whether it has met a tree before.
//
// A trie node keeps its real children as a singly linked list (firstchild,
// sibling), its fields side by side in 10 bytes, instead of a dense row of
// maxchildren cells: the tries of a 13-row search hold tens of millions of
// nodes, and dense rows of 2T-1 cells would not fit in memory. The trie grows
// as keys are inserted.
//
// Semantics kept from the dense table:
//  - only the first d_size-1 elements of a key are compared;
//  - an insertion makes one node per remaining element, the last of them (the
//    spare node) is then given back: numnodes is lowered by one so that the
//    next insertion reuses its number, while the cell that led to it stays set
//    in its parent's row. That cell lies in the row of a node at the last
//    compared depth, which no walk of a key of the store's length reads, so it
//    is kept apart (sparevalue) and only ever shown by the printers. The spare
//    node is always made right after its parent, so the cell's target is the
//    parent's number plus one.
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tree/model/failure.h"
#include "tree/tree.h"

namespace {

constexpr int kInitialCapacity = 64;

// The number of trie nodes a store may count is bounded by its int counter.
constexpr const char kStoreFullText[] =
    "Probl\xE8me: une r\xE9serve d'arbres d\xE9passe 2147483646 noeuds\n";

constexpr trienode kUnusedNode = {-1, -1, -1, -1};

// Makes room for trie node number `index`.
void reserveNode(suffixtree_ptr s, int index) {
  if (index < s->capacity) return;
  if (index >= INT_MAX - 1) brenvik::endWithMessage(kStoreFullText);
  long long want = s->capacity < kInitialCapacity ? kInitialCapacity : 2LL * s->capacity;
  while (want <= index) want *= 2;
  if (want > INT_MAX) want = INT_MAX;
  const int newCap = static_cast<int>(want);
  // New nodes are written whole when they are made, so the new room is left
  // untouched (and so unbacked by memory until it is used).
  auto *grown = static_cast<trienode *>(
      std::realloc(s->nodes, sizeof(trienode) * static_cast<std::size_t>(newCap)));
  if (grown == nullptr) brenvik::endWithAllocFailure();
  s->nodes = grown;
  s->capacity = newCap;
}

// The dense row of trie node k: cell v is the node reached by value v, or -1.
// Nodes from numnodes on are not in use (the spare node has no cells set).
void denseRow(const suffixtree *s, int k, std::vector<int> &cells) {
  cells.assign(static_cast<std::size_t>(s->maxchildren), -1);
  if (k >= s->numnodes) return;
  for (int c = s->nodes[k].firstchild; c != -1; c = s->nodes[c].sibling)
    cells[s->nodes[c].info] = c;
  if (s->nodes[k].sparevalue != -1) cells[s->nodes[k].sparevalue] = k + 1;
}

}  // namespace

suffixtree_ptr allocSuffixTree(int T) {
  // The assertion's text, as written, is part of the report.
  // clang-format off
  assert(T>0);
  // clang-format on
  suffixtree_ptr s = static_cast<suffixtree_ptr>(std::malloc(sizeof(suffixtree)));
  if (s == nullptr) brenvik::endWithAllocFailure();
  std::memset(s, 0, sizeof(suffixtree));
  s->maxchildren = 2 * T - 1;
  s->capacity = 0;
  reserveNode(s, kInitialCapacity - 1);
  s->nodes[0] = kUnusedNode;
  s->numnodes = 1;
  return s;
}

void reInitSuffixTree(suffixtree_ptr s) {
  // Every walk starts at node 0 and every node is written whole when it is
  // made, so an empty root makes an empty store: nothing else is read before
  // it is written again.
  s->nodes[0] = kUnusedNode;
  s->numnodes = 1;
}

int searchTree(suffixtree_ptr s, int *key, int d_size) {
  int node = 0;
  for (int i = 0; i < d_size - 1; ++i) {
    const int v = key[i];
    const trienode *nodes = s->nodes;
    int c = nodes[node].firstchild;
    while (c != -1 && nodes[c].info != v) c = nodes[c].sibling;
    if (c != -1) {
      node = c;
      continue;
    }
    // Not held: insert the key from element i on.
    reserveNode(s, s->numnodes + (d_size - i));
    trienode *w = s->nodes;
    for (int j = i; j < d_size; ++j) {
      const int fresh = s->numnodes;
      const auto value = static_cast<signed char>(key[j]);
      w[fresh].info = value;
      w[fresh].firstchild = -1;
      w[fresh].sparevalue = -1;
      if (j < d_size - 1) {
        w[fresh].sibling = w[node].firstchild;
        w[node].firstchild = fresh;
      } else {
        // The spare node: reachable only through the kept cell of its parent.
        w[fresh].sibling = -1;
        w[node].sparevalue = value;  // fresh == node + 1
      }
      node = fresh;
      ++s->numnodes;
    }
    --s->numnodes;
    return -1;
  }
  return 0;
}

void showSuffixTree(suffixtree_ptr s) {
  std::vector<int> cells;
  for (int k = 0; k < s->numnodes; ++k) {
    std::printf("%d\t%d\t[", k, 0);
    denseRow(s, k, cells);
    for (int v : cells) std::printf("%d ", v);
    std::printf("]\t%d\n", s->nodes[k].info);
  }
}

void showSuffixTree_n(suffixtree_ptr s, int n) {
  std::vector<int> cells;
  for (int k = 0; k < n; ++k) {
    std::printf("%d\t%d\t[", k, 0);
    denseRow(s, k, cells);
    for (int v : cells) std::printf("%d ", v);
    std::printf("]\n");
  }
}

namespace {
int gStoreCount = 0;  // leaf count given to the last initTreeStores
}

void initTreeStores(int T) {
  if (treestores != nullptr) destroyTreeStores(gStoreCount);
  treestores = static_cast<suffixtree_ptr *>(
      std::calloc(static_cast<std::size_t>(T < 0 ? 0 : T) + 1, sizeof(suffixtree_ptr)));
  if (treestores == nullptr) brenvik::endWithAllocFailure();
  gStoreCount = T;
  for (int L = 1; L <= T; ++L) treestores[L] = allocSuffixTree(L);
}

void reInitTreeStores(int T) {
  for (int L = 1; L <= T; ++L) reInitSuffixTree(treestores[L]);
}

void destroySuffixTree(suffixtree_ptr s) {
  std::free(s->nodes);
  s->nodes = nullptr;
  s->capacity = 0;
}

// Full teardown: the tables and records of every store, then the array.
void destroyTreeStores(int T) {
  if (treestores == nullptr) return;
  for (int L = 1; L <= T; ++L) {
    if (treestores[L] == nullptr) continue;
    destroySuffixTree(treestores[L]);
    std::free(treestores[L]);
  }
  std::free(treestores);
  treestores = nullptr;
  gStoreCount = 0;
}

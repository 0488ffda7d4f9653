// Trees grown by given duplication events, and the names and support values
// of the history picture and report tests.
#ifndef BRENVIK_TESTS_DRIVER_HISTORY_FIXTURES_H
#define BRENVIK_TESTS_DRIVER_HISTORY_FIXTURES_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"
#include "tree/tree.h"

namespace history_fixtures {

using brenvik::driver::TreeArrays;

// The complete tree of n leaves grown from the root tree (two copies) by
// duplicateByUneqRecomb over each run (i, j) in turn.
inline TreeArrays treeOfRuns(int n, const std::vector<std::pair<int, int>> &runs) {
  brenvik::driver::TreePtr t(allocTree(n));
  initTree(t.get(), n);
  for (const auto &[i, j] : runs) duplicateByUneqRecomb(t.get(), i, j);
  return brenvik::driver::arraysOfTree(t.get());
}

// The true history of the bundled example tandem9:
// (((g1,g2),(g4,(g6,g8))),((g3,g5),(g7,g9))).
inline TreeArrays tandem9Tree() { return treeOfRuns(9, {{0, 1}, {1, 2}, {0, 0}, {5, 6}}); }

// 14 copies by runs of 1, 3, 4, 1 and 3 copies.
inline TreeArrays blocks14Tree() {
  return treeOfRuns(14, {{0, 0}, {0, 2}, {1, 4}, {9, 9}, {2, 4}});
}

// 14 copies, each event duplicating the last copy: 13 rows deep.
inline TreeArrays ladder14Tree() {
  std::vector<std::pair<int, int>> runs;
  for (int leaves = 2; leaves < 14; ++leaves) runs.push_back({leaves - 1, leaves - 1});
  return treeOfRuns(14, runs);
}

// The label vector of a record (the tree stores' key): equal exactly for the
// same tree, whatever the internal numbering.
inline std::vector<int> labelVector(tree *t) {
  tree *relabelled = getCopyRelabelled2(t);
  int *v = getVectorFromTree(relabelled);
  std::vector<int> key(v, v + t->numintnodes + t->numleaves);
  std::free(v);
  destroy(relabelled);
  std::free(relabelled);
  return key;
}

// Every duplication tree of n copies, grown by every event from the root
// tree and kept once (by label vector).
inline std::vector<TreeArrays> allDuplicationTrees(int n) {
  std::map<std::vector<int>, TreeArrays> found;
  const std::function<void(tree *)> grow = [&](tree *t) {
    if (t->numleaves == n) {
      found.emplace(labelVector(t), brenvik::driver::arraysOfTree(t));
      return;
    }
    for (int i = 0; i < t->numleaves; ++i) {
      for (int j = i; j < t->numleaves && t->numleaves + (j - i + 1) <= n; ++j) {
        brenvik::driver::TreePtr next(getCopyOfTree(t));
        duplicateByUneqRecomb(next.get(), i, j);
        grow(next.get());
      }
    }
  };
  brenvik::driver::TreePtr root(allocTree(n));
  initTree(root.get(), n);
  grow(root.get());
  std::vector<TreeArrays> out;
  for (auto &entry : found) out.push_back(entry.second);
  return out;
}

// Every rooted binary tree over leaf positions 0..n-1, as arrays: leaves
// added one by one on every edge and above the root. Internal slots are
// numbered in pre-order, the child with the leftmost leaf first.
inline std::vector<TreeArrays> allBinaryTrees(int n) {
  // A tree as nested lists: node k has children left[k], right[k] (>= 0 are
  // node ids, < 0 are leaves -1-p).
  struct Shape {
    std::vector<int> left, right;
    int root;
  };
  std::vector<Shape> shapes{{{-1}, {-2}, 0}};  // (0,1)
  for (int leaf = 2; leaf < n; ++leaf) {
    std::vector<Shape> grown;
    for (const Shape &s : shapes) {
      const int fresh = static_cast<int>(s.left.size());
      // Above the root.
      Shape top = s;
      top.left.push_back(s.root);
      top.right.push_back(-1 - leaf);
      top.root = fresh;
      grown.push_back(top);
      // On the edge above each child of each node.
      for (int k = 0; k < fresh; ++k) {
        for (int side = 0; side < 2; ++side) {
          Shape g = s;
          std::vector<int> &edges = side == 0 ? g.left : g.right;
          const int below = edges[static_cast<std::size_t>(k)];
          edges[static_cast<std::size_t>(k)] = fresh;
          g.left.push_back(below);
          g.right.push_back(-1 - leaf);
          grown.push_back(g);
        }
      }
    }
    shapes = std::move(grown);
  }
  std::vector<TreeArrays> out;
  for (const Shape &s : shapes) {
    TreeArrays a;
    a.nodes.assign(static_cast<std::size_t>(2 * n - 1), -1);
    a.children.assign(static_cast<std::size_t>(2 * (2 * n - 1)), -1);
    int nextSlot = 0;
    const std::function<int(int)> leftmost = [&](int node) -> int {
      return node < 0 ? -1 - node
                      : std::min(leftmost(s.left[static_cast<std::size_t>(node)]),
                                 leftmost(s.right[static_cast<std::size_t>(node)]));
    };
    const std::function<int(int, int)> place = [&](int node, int parent) -> int {
      const int slot = node < 0 ? (n - 1) + (-1 - node) : nextSlot++;
      a.nodes[static_cast<std::size_t>(slot)] = parent;
      if (node >= 0) {
        int c0 = s.left[static_cast<std::size_t>(node)],
            c1 = s.right[static_cast<std::size_t>(node)];
        if (leftmost(c1) < leftmost(c0)) std::swap(c0, c1);
        const int s0 = place(c0, slot);
        const int s1 = place(c1, slot);
        a.children[2 * static_cast<std::size_t>(slot)] = s0;
        a.children[2 * static_cast<std::size_t>(slot) + 1] = s1;
      }
      return slot;
    };
    place(s.root, -1);
    out.push_back(a);
  }
  return out;
}

// Long names that no other name contains, with the widest letters.
inline std::vector<std::string> longNames(int n) {
  std::vector<std::string> names;
  for (int r = 0; r < n; ++r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "WMW_Homo_sapiens_IGHV3-30-%02d*01_chr14_copy%02dx_MWM%%", r + 1,
                  r + 1);
    names.push_back(buf);
  }
  return names;
}

// Support on every internal slot of a tree of n leaves: 100, 0 and values
// between, one decimal (drawn rounded).
inline std::vector<std::optional<brenvik::driver::SupportPercent>> spreadSupport(int n) {
  std::vector<std::optional<brenvik::driver::SupportPercent>> support(
      static_cast<std::size_t>(2 * n - 1));
  const long tenths[] = {1000, 0, 574, 995, 80, 630, 1000, 125, 420, 1000, 994, 50, 770};
  for (int v = 0; v < n - 1; ++v) {
    support[static_cast<std::size_t>(v)] = brenvik::test::supportTenths(tenths[v % 13]);
  }
  return support;
}

}  // namespace history_fixtures

#endif

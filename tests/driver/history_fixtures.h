// Trees grown by given duplication events, and the names and support values
// of the history picture and report tests.
#ifndef BRENVIK_TESTS_DRIVER_HISTORY_FIXTURES_H
#define BRENVIK_TESTS_DRIVER_HISTORY_FIXTURES_H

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

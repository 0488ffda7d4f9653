// Test helpers for the printers and the split support: trees grown by
// duplication events, a best-tree list held in the globals for one test, the
// support tables released after it, and captured standard output.
#ifndef BRENVIK_TESTS_COMMON_BEST_LIST_H
#define BRENVIK_TESTS_COMMON_BEST_LIST_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/tree_fixtures.h"
#include "tree/tree.h"

namespace brenvik::test {

// A tree of capacity T grown from the root tree by the duplication events
// (i, j), in order.
inline OwnedTree grownTree(int T, const std::vector<std::pair<int, int>> &events) {
  OwnedTree t(allocTree(T));
  initTree(t.get(), T);
  for (const auto &[i, j] : events) duplicateByUneqRecomb(t.get(), i, j);
  return t;
}

// The complete tree of n leaves made by duplicating the last leaf again and
// again: (s0,(s1,(...,(s[n-2],s[n-1])...))) with s[p] = n-1+p; internal node
// i holds positions i..n-1.
inline OwnedTree caterpillar(int n) {
  OwnedTree t(allocTree(n));
  initTree(t.get(), n);
  while (t->numleaves < n) duplicateByUneqRecomb(t.get(), t->numleaves - 1, t->numleaves - 1);
  return t;
}

// The parenthesised form of caterpillar(n), written out independently.
inline std::string caterpillarForm(int n) {
  std::string form;
  for (int p = 0; p < n - 1; ++p) form += "(" + std::to_string(n - 1 + p) + ",";
  form += std::to_string(2 * n - 2);
  form += std::string(static_cast<std::size_t>(n - 1), ')');
  return form;
}

// The given trees as the best-tree list (linked in the order given), with
// its score and the row count, for the lifetime of the object; the previous
// globals come back afterwards.
class BestList {
 public:
  BestList(std::vector<OwnedTree> trees, int score, int species) : trees_(std::move(trees)) {
    savedFirst_ = firsttree;
    savedMinpars_ = minpars;
    savedSpecies_ = nb_species;
    for (std::size_t k = 0; k < trees_.size(); ++k) {
      trees_[k]->next = k + 1 < trees_.size() ? trees_[k + 1].get() : nullptr;
    }
    firsttree = trees_.empty() ? nullptr : trees_[0].get();
    minpars = score;
    nb_species = species;
  }
  ~BestList() {
    firsttree = savedFirst_;
    minpars = savedMinpars_;
    nb_species = savedSpecies_;
  }
  BestList(const BestList &) = delete;
  BestList &operator=(const BestList &) = delete;

  tree *operator[](std::size_t k) const { return trees_[k].get(); }
  std::vector<tree *> pointers() const {
    std::vector<tree *> out;
    for (const auto &t : trees_) out.push_back(t.get());
    return out;
  }

 private:
  std::vector<OwnedTree> trees_;
  tree *savedFirst_;
  int savedMinpars_;
  int savedSpecies_;
};

// Releases, at the end of a test, the support tables current then; the
// reference tree had `intnodes` internal nodes.
class SupportTablesGuard {
 public:
  explicit SupportTablesGuard(int intnodes) : intnodes_(intnodes) {}
  ~SupportTablesGuard() {
    if (initial_bip_complete != nullptr) {
      for (int i = 0; i < intnodes_; ++i) std::free(initial_bip_complete[i]);
      std::free(initial_bip_complete);
    }
    std::free(initial_bip);
    std::free(partition_cnt);
    initial_bip_complete = nullptr;
    initial_bip = nullptr;
    partition_cnt = nullptr;
  }
  SupportTablesGuard(const SupportTablesGuard &) = delete;
  SupportTablesGuard &operator=(const SupportTablesGuard &) = delete;

 private:
  int intnodes_;
};

// What `action` writes on standard output.
template <typename F>
std::string stdoutOf(F &&action) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace brenvik::test

#endif

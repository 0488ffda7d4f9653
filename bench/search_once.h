// One whole search of an alignment with the engine and fresh tree stores, for
// the benchmarks.
#ifndef BRENVIK_BENCH_SEARCH_ONCE_H
#define BRENVIK_BENCH_SEARCH_ONCE_H

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "search/engine.h"
#include "tree.h"

namespace brenvik::bench {

struct SearchOutcome {
  long long trees = 0;       // complete trees scored
  int best = 0;              // lowest score
  std::size_t kept = 0;      // trees of that score
  int storeNodes = 0;        // trie nodes of the store of complete trees
};

// A shared ancestor with a change in about one column in ten per copy, so
// that ties are rare, as in real families of copies.
inline std::vector<std::string> randomAlignment(int rows, int cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::string ancestor;
  for (int c = 0; c < cols; ++c) ancestor += "ACGT"[gen() % 4];
  std::vector<std::string> out(static_cast<std::size_t>(rows), ancestor);
  for (auto &r : out) {
    for (auto &ch : r) {
      if (gen() % 10 == 0) ch = "ACGT-"[gen() % 5];
    }
  }
  return out;
}

inline SearchOutcome searchOnce(const std::vector<std::string> &rows,
                                FitchPath path = FitchPath::Automatic) {
  const int n = static_cast<int>(rows.size());
  std::vector<const char *> ptrs;
  for (const auto &r : rows) ptrs.push_back(r.c_str());
  std::vector<suffixtree_ptr> stores(static_cast<std::size_t>(n) + 1, nullptr);
  for (int L = 1; L <= n; ++L) stores[static_cast<std::size_t>(L)] = allocSuffixTree(L);
  SearchOutcome out;
  SearchSettings s;
  s.rows = ptrs.data();
  s.nrows = n;
  s.ncols = static_cast<int>(rows[0].size());
  s.stores = stores.data();
  s.counter = &out.trees;
  s.path = path;
  tree *start = allocTree(n);
  initTree(start, n);
  out.best = 2147483647;
  {
    TreeSearch search(s);
    search.run(start, n, out.best);
    out.kept = search.bestCount();
  }
  out.storeNodes = stores[static_cast<std::size_t>(n)]->numnodes;
  destroy(start);
  std::free(start);
  for (int L = 1; L <= n; ++L) {
    destroySuffixTree(stores[static_cast<std::size_t>(L)]);
    std::free(stores[static_cast<std::size_t>(L)]);
  }
  return out;
}

}  // namespace brenvik::bench

#endif

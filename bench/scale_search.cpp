// One search of a random alignment of a given size: time, complete trees,
// trie nodes of the largest store and peak memory.
//   scale_search ROWS COLUMNS [SEED]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "search/engine.h"
#include "tree.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: scale_search ROWS COLUMNS [SEED]\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const int cols = std::atoi(argv[2]);
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 42u;
  if (n < 2 || n > kMaxSearchRows || cols < 0) {
    std::fprintf(stderr, "rows must be 2 to %d, columns at least 0\n", kMaxSearchRows);
    return 2;
  }
  std::mt19937 gen(seed);
  std::string ancestor;
  for (int c = 0; c < cols; ++c) ancestor += "ACGT"[gen() % 4];
  std::vector<std::string> rows(static_cast<std::size_t>(n), ancestor);
  for (auto &r : rows) {
    for (auto &ch : r) {
      if (gen() % 10 == 0) ch = "ACGT-"[gen() % 5];
    }
  }
  std::vector<const char *> ptrs;
  for (const auto &r : rows) ptrs.push_back(r.c_str());
  std::vector<suffixtree_ptr> stores(static_cast<std::size_t>(n) + 1, nullptr);
  for (int L = 1; L <= n; ++L) stores[static_cast<std::size_t>(L)] = allocSuffixTree(L);
  long long counter = 0;
  brenvik::SearchSettings s;
  s.rows = ptrs.data();
  s.nrows = n;
  s.ncols = cols;
  s.stores = stores.data();
  s.counter = &counter;
  tree *start = allocTree(n);
  initTree(start, n);
  int best = 2147483647;
  const auto t0 = std::chrono::steady_clock::now();
  brenvik::TreeSearch search(s);
  search.run(start, n, best);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("rows=%d columns=%d trees=%lld best=%d kept=%zu seconds=%.2f trees_per_s=%.0f "
              "store_nodes=%d peak_MiB=%.0f\n",
              n, cols, counter, best, search.bestCount(), secs, static_cast<double>(counter) / secs,
              stores[static_cast<std::size_t>(n)]->numnodes, static_cast<double>(ru.ru_maxrss) / 1024.0);
  return 0;
}

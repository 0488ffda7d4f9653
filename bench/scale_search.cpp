// One search of a random alignment of a given size: time, complete trees,
// trie nodes of the largest store and peak memory.
//   scale_search ROWS COLUMNS [SEED]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "search_once.h"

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
  const auto rows = brenvik::bench::randomAlignment(n, cols, seed);
  const auto t0 = std::chrono::steady_clock::now();
  const auto out = brenvik::bench::searchOnce(rows);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "rows=%d columns=%d trees=%lld best=%d kept=%zu seconds=%.2f trees_per_s=%.0f "
      "store_nodes=%d peak_MiB=%.0f\n",
      n, cols, out.trees, out.best, out.kept, secs, static_cast<double>(out.trees) / secs,
      out.storeNodes, static_cast<double>(ru.ru_maxrss) / 1024.0);
  return 0;
}

// One search of a random alignment of a given size: time, complete trees,
// trie nodes of the largest store and peak memory.
//   scale_search ROWS COLUMNS [SEED]
#include <chrono>
#include <cstdio>

#include "bench_args.h"
#include "search_once.h"

using brenvik::bench::parseInt;

int main(int argc, char **argv) {
  int n = 0, cols = 0, seed = 42;
  if (argc < 3 || argc > 4 || !parseInt(argv[1], n) || !parseInt(argv[2], cols) ||
      (argc == 4 && !parseInt(argv[3], seed))) {
    std::fprintf(stderr, "usage: scale_search ROWS COLUMNS [SEED]\n");
    return 2;
  }
  if (n < 2 || n > kMaxSearchRows || cols < 0) {
    std::fprintf(stderr, "rows must be 2 to %d, columns at least 0\n", kMaxSearchRows);
    return 2;
  }
  const auto rows = brenvik::bench::randomAlignment(n, cols, static_cast<unsigned>(seed));
  const auto t0 = std::chrono::steady_clock::now();
  const auto out = brenvik::bench::searchOnce(rows);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf(
      "rows=%d columns=%d trees=%lld best=%d kept=%zu seconds=%.2f trees_per_s=%.0f "
      "store_nodes=%d peak_MiB=%.0f\n",
      n, cols, out.trees, out.best, out.kept, secs, static_cast<double>(out.trees) / secs,
      out.storeNodes, brenvik::bench::peakRssMiB());
  return 0;
}

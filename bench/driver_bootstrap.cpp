// Bootstrap replicates of a simulated alignment through the whole driver (the
// alignment's exact search, then the replicates', each starting from the
// alignment's best tree), timed from the reading of the file to the last
// output written.
//   driver_bootstrap [ROWS COLUMNS REPLICATES THREADS [exact|exhaustive]]
// Defaults: 16 rows, 1000 columns, 100 replicates, 2 threads, exact.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_args.h"
#include "common/simulated_alignment.h"
#include "driver/run/run.h"

using brenvik::bench::parseInt;

int main(int argc, char **argv) {
  using namespace brenvik::driver;
  int rows = 16, cols = 1000, replicates = 100, threads = 2;
  SearchEngine search = SearchEngine::Exact;
  const bool ok = argc == 1 ||
                  ((argc == 5 || argc == 6) && parseInt(argv[1], rows) && parseInt(argv[2], cols) &&
                   parseInt(argv[3], replicates) && parseInt(argv[4], threads));
  if (argc == 6)
    search =
        std::strcmp(argv[5], "exhaustive") == 0 ? SearchEngine::Exhaustive : SearchEngine::Exact;
  if (!ok || rows < 2 || rows > 64 || cols < 1 || replicates < 0 || threads < 1) {
    std::fprintf(stderr,
                 "usage: driver_bootstrap [ROWS(2-64) COLUMNS REPLICATES THREADS "
                 "[exact|exhaustive]]\n");
    return 2;
  }
  // A directory of this process's own, removed at the end.
  char pattern[] = "/tmp/brenvik-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = pattern;
  const auto aligned = brenvik::simulate::simulatedAlignment(rows, cols, 42);
  {
    std::ofstream out(dir / "sim.phy");
    out << rows << ' ' << cols << '\n';
    for (int r = 0; r < rows; ++r) out << 'g' << r + 1 << ' ' << aligned[r] << '\n';
  }
  Options o;
  o.alignment = (dir / "sim.phy").string();
  o.out = (dir / "run").string();
  o.bootstrap = replicates;
  o.threads = threads;
  o.search = search;
  const auto t0 = std::chrono::steady_clock::now();
  const RunSummary s = runBrenvik(o);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf(
      "rows=%d columns=%d replicates=%d threads=%d search=%s best=%d trees=%zu seconds=%.2f "
      "explored=%lld per_replicate_ms=%.1f\n",
      rows, cols, replicates, threads, search == SearchEngine::Exact ? "exact" : "exhaustive",
      s.bestScore, s.bestTrees, secs, s.explored,
      replicates > 0 ? 1000.0 * secs / replicates : 0.0);
  std::filesystem::remove_all(dir);
  return 0;
}

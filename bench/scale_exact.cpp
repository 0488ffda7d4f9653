// One exact search of an alignment simulated along a random duplication
// history: time, partial histories explored, trees, peak memory.
//   scale_exact ROWS COLUMNS THREADS [--enumerate] [--seed N] [--bound B] [--portable]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_args.h"
#include "common/exact_alignment.h"
#include "common/simulated_alignment.h"
#include "engines/exact/exact.h"

using brenvik::bench::parseInt;

int main(int argc, char **argv) {
  // A bound of -1 is what the search receives when --bound is not given.
  int rows = 0, cols = 0, threads = 0, seed = 42, bound = -1;
  bool enumerate = false, portable = false;
  // The argc test comes first, so argv[1] to argv[3] are read only when they exist.
  bool ok =
      argc >= 4 && parseInt(argv[1], rows) && parseInt(argv[2], cols) && parseInt(argv[3], threads);
  // Stops at the first bad option, since ok is part of the condition. Options that take a value
  // consume it with ++a; one standing last, with no value after it, falls through to the final
  // else and is refused. A repeated option keeps its last value.
  for (int a = 4; ok && a < argc; ++a) {
    if (std::strcmp(argv[a], "--enumerate") == 0) {
      enumerate = true;
    } else if (std::strcmp(argv[a], "--portable") == 0) {
      portable = true;
    } else if (std::strcmp(argv[a], "--bound") == 0 && a + 1 < argc) {
      ok = parseInt(argv[++a], bound);
    } else if (std::strcmp(argv[a], "--seed") == 0 && a + 1 < argc) {
      ok = parseInt(argv[++a], seed);
    } else {
      ok = false;
    }
  }
  if (!ok || rows < 1 || rows > brenvik::kMaxExactRows || cols < 0 || threads < 1) {
    std::fprintf(stderr,
                 "usage: scale_exact ROWS(1-%d) COLUMNS THREADS [--enumerate] [--seed N] [--bound "
                 "B] [--portable]\n",
                 brenvik::kMaxExactRows);
    return 2;
  }
  // A negative seed is accepted and wraps: -1 becomes 4294967295.
  brenvik::test::ExactAlignment aligned(
      brenvik::simulate::simulatedAlignment(rows, cols, static_cast<std::uint32_t>(seed)));
  // A reference, not a copy: the assignments below change the settings held by aligned, which must
  // outlive the search.
  brenvik::ExactSettings &s = aligned.settings;
  s.threads = threads;
  s.initialBound = bound;
  s.mode = enumerate ? brenvik::ExactMode::Enumerate : brenvik::ExactMode::Prune;
  s.path = portable ? brenvik::FitchPath::Portable : brenvik::FitchPath::Automatic;
  // Timing starts after the simulation, so seconds covers exactSearch alone.
  const auto t0 = std::chrono::steady_clock::now();
  const auto r = brenvik::exactSearch(s);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // User time of the whole process since its start, summed over its threads, so with several
  // threads it can exceed the wall time.
  const double cpu =
      static_cast<double>(ru.ru_utime.tv_sec) + 1e-6 * static_cast<double>(ru.ru_utime.tv_usec);
  std::printf(
      "rows=%d columns=%d threads=%d mode=%s seed=%d best=%d kept=%zu explored=%lld trees=%lld "
      "seconds=%.3f cpu_seconds=%.3f trees_per_s=%.0f peak_MiB=%.1f\n",
      rows, cols, threads, enumerate ? "enumerate" : "prune", seed, r.best, r.trees.size(),
      r.explored, r.completeTrees, secs, cpu, static_cast<double>(r.completeTrees) / secs,
      brenvik::bench::peakRssMiB());
  return 0;
}

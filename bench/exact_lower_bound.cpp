// How the exact search's proven lower bound closes on its best score over
// time, on an alignment file (a realistic family: families/indelible_family.py):
// a line every INTERVAL seconds with the time, the best score, the lower
// bound, the gap and the partial histories explored, then the result when
// the search ends or its deadline comes.
//   exact_lower_bound ALIGNMENT SECONDS THREADS [--every INTERVAL] [--units K]
//                     [--kernel portable|avx2|avx512] [--start SCORE] [--deepen]
// --kernel takes the engines' kernels of that instruction set (or the widest
// below it that the processor has) instead of the widest: the same search
// on each, to compare their times in one run (families/kernels.sh).
// --start gives the search a score some tree reaches (as brenvik gives it the
// heuristic's best); --deepen proves a rising bound by passes first (as
// brenvik's search of the alignment does).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "bench_args.h"
#include "common/exact_alignment.h"
#include "driver/alignment_input/alignment.h"
#include "driver/replicate.h"
#include "engines/exact/exact.h"

using brenvik::bench::parseInt;

namespace {

void printLine(double seconds, long long explored, int best, int lowerBound) {
  std::printf("%8.1f s  best %d  lower bound %d  gap %s  explored %lld\n", seconds, best,
              lowerBound, brenvik::driver::gapText(best, lowerBound).c_str(), explored);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  int seconds = 0, threads = 0, every = 30, units = 0, startScore = -1;
  bool deepen = false;
  brenvik::FitchPath path = brenvik::FitchPath::Automatic;
  bool ok = argc >= 4 && parseInt(argv[2], seconds) && parseInt(argv[3], threads);
  for (int a = 4; ok && a < argc; ++a) {
    if (std::strcmp(argv[a], "--every") == 0 && a + 1 < argc) {
      ok = parseInt(argv[++a], every);
    } else if (std::strcmp(argv[a], "--units") == 0 && a + 1 < argc) {
      ok = parseInt(argv[++a], units);
    } else if (std::strcmp(argv[a], "--start") == 0 && a + 1 < argc) {
      ok = parseInt(argv[++a], startScore);
    } else if (std::strcmp(argv[a], "--deepen") == 0) {
      deepen = true;
    } else if (std::strcmp(argv[a], "--kernel") == 0 && a + 1 < argc) {
      const std::string kernel = argv[++a];
      ok = kernel == "portable" || kernel == "avx2" || kernel == "avx512";
      path = kernel == "portable" ? brenvik::FitchPath::Portable
             : kernel == "avx2"   ? brenvik::FitchPath::Avx2
                                  : brenvik::FitchPath::Avx512;
    } else {
      ok = false;
    }
  }
  if (!ok || seconds < 1 || threads < 1 || every < 1 || units < 0) {
    std::fprintf(stderr,
                 "usage: exact_lower_bound ALIGNMENT SECONDS THREADS [--every INTERVAL] "
                 "[--units K] [--kernel portable|avx2|avx512] [--start SCORE] [--deepen]\n");
    return 2;
  }
  try {
    brenvik::test::ExactAlignment aligned(brenvik::driver::readAlignment(argv[1], {}).rows);
    brenvik::ExactSettings &s = aligned.settings;
    s.threads = threads;
    s.units = static_cast<std::size_t>(units);
    s.path = path;
    s.initialBound = startScore;
    s.deepen = deepen;
    const auto start = std::chrono::steady_clock::now();
    s.deadline = start + std::chrono::seconds(seconds);
    auto last = start;
    std::mutex lock;
    s.progress = [&](long long explored, int best, int lowerBound) {
      const auto now = std::chrono::steady_clock::now();
      std::lock_guard<std::mutex> g(lock);
      if (now - last < std::chrono::seconds(every)) return;
      last = now;
      printLine(std::chrono::duration<double>(now - start).count(), explored, best, lowerBound);
    };
    const brenvik::ExactResult r = brenvik::exactSearch(s);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("rows=%d columns=%d threads=%d units=%zu finished=%s ", s.nrows, s.ncols, threads,
                units > 0 ? s.units : brenvik::splitUnits(s.nrows), r.finished ? "yes" : "no");
    printLine(took, r.explored, r.best, r.lowerBound);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "exact_lower_bound: %s\n", e.what());
    return 1;
  }
  return 0;
}

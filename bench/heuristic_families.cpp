// The heuristic search on families of copies (FASTA files, as
// bench/families/indelible_family.py writes them) against the exact search
// and against the history that generated each family.
//   heuristic_families [--threads T] [--seed S] [--rounds R] [--patience P]
//                      [--seconds S] [--exact-cap S] FAMILY.fasta...
// Per family, one line: rows, columns; the heuristic's best score, its
// trees, rounds and seconds (--seconds: its deadline); the exact search's
// best score and seconds, or "-" past --exact-cap seconds (0, the default:
// not run); the score of the generating history when FAMILY.history (the
// script's --history file, beside the FASTA file with that suffix in place
// of .fasta) exists. Then a summary: the families where the heuristic met
// the exact best, and its longest time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_args.h"
#include "driver/alignment_input/alignment.h"
#include "driver/trees/tree_records.h"
#include "engines/exact/exact.h"
#include "engines/heuristic/heuristic.h"

namespace {

using brenvik::bench::parseInt;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of this process so far (every thread), in seconds.
double cpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

struct Options {
  int threads = 2;
  int seed = 1;
  int rounds = 0;
  int patience = 0;
  int seconds = 0;
  int exactCap = 0;
  std::vector<std::string> files;
};

bool parse(int argc, char **argv, Options &o) {
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    int *value = arg == "--threads"     ? &o.threads
                 : arg == "--seed"      ? &o.seed
                 : arg == "--rounds"    ? &o.rounds
                 : arg == "--patience"  ? &o.patience
                 : arg == "--seconds"   ? &o.seconds
                 : arg == "--exact-cap" ? &o.exactCap
                                        : nullptr;
    if (value == nullptr) {
      if (arg.rfind("--", 0) == 0) return false;
      o.files.push_back(arg);
    } else if (a + 1 >= argc || !parseInt(argv[++a], *value)) {
      return false;
    }
  }
  return !o.files.empty() && o.threads >= 1;
}

// The score of the history in `path` ("position half" lines), or -1 when
// there is no such file.
int historyScore(const std::string &path, const std::vector<std::string> &rows) {
  std::ifstream in(path);
  if (!in) return -1;
  std::vector<brenvik::Reduction> reductions;
  int position = 0, half = 0;
  while (in >> position >> half) {
    reductions.push_back(
        brenvik::Reduction{static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(half)});
  }
  const int n = static_cast<int>(rows.size());
  const brenvik::ExactTree t = brenvik::treeOfHistory(n, reductions);
  std::vector<const char *> pointers;
  for (const auto &r : rows) pointers.push_back(r.c_str());
  brenvik::FitchScorer scorer(pointers.data(), n, static_cast<int>(rows[0].size()));
  const auto record = brenvik::driver::treeFromArrays({t.nodes, t.children}, n);
  return scorer.score(record.get());
}

// The exact search, stopped past `cap` seconds: its best score and seconds,
// or -1 when it did not finish.
std::pair<int, double> exactBest(const std::vector<const char *> &rows, int ncols,
                                 const Options &o) {
  brenvik::ExactSettings s;
  s.rows = rows.data();
  s.nrows = static_cast<int>(rows.size());
  s.ncols = ncols;
  s.threads = o.threads;
  std::atomic<bool> stop{false};
  s.stop = &stop;
  const auto start = Clock::now();
  s.progress = [&](long long, int) {
    if (since(start) > o.exactCap) stop = true;
  };
  const brenvik::ExactResult r = brenvik::exactSearch(s);
  return {r.finished ? r.best : -1, since(start)};
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: heuristic_families [--threads T] [--seed S] [--rounds R] "
                 "[--patience P] [--seconds S] [--exact-cap S] FAMILY.fasta...\n");
    return 2;
  }
  int compared = 0, met = 0;
  double longest = 0;
  std::printf("%-24s %4s %5s | %7s %6s %6s %8s %8s | %7s %8s | %7s\n", "family", "rows", "cols",
              "heur", "trees", "rounds", "seconds", "cpu", "exact", "seconds", "history");
  for (const std::string &file : o.files) {
    const auto aligned = brenvik::driver::readAlignment(file, {});
    std::vector<const char *> rows;
    for (const auto &r : aligned.rows) rows.push_back(r.c_str());
    const int n = static_cast<int>(rows.size()), ncols = static_cast<int>(aligned.rows[0].size());
    brenvik::HeuristicSettings s;
    s.rows = rows.data();
    s.nrows = n;
    s.ncols = ncols;
    s.threads = o.threads;
    s.seed = static_cast<std::uint64_t>(o.seed);
    s.rounds = o.rounds;
    s.patience = o.patience;
    const auto start = Clock::now();
    const double cpuStart = cpuSeconds();
    if (o.seconds > 0) s.deadline = start + std::chrono::seconds(o.seconds);
    const brenvik::HeuristicResult h = brenvik::heuristicSearch(s);
    const double hs = since(start), hcpu = cpuSeconds() - cpuStart;
    longest = std::max(longest, hs);
    std::string stem =
        file.size() > 6 && file.ends_with(".fasta") ? file.substr(0, file.size() - 6) : file;
    const int history = historyScore(stem + ".history", aligned.rows);
    std::string exact = "-", exactSeconds = "-";
    if (o.exactCap > 0) {
      const auto [best, secs] = exactBest(rows, ncols, o);
      if (best >= 0) {
        exact = std::to_string(best);
        ++compared;
        met += best == h.best ? 1 : 0;
      }
      exactSeconds = std::to_string(secs).substr(0, 7);
    }
    const std::string name = file.substr(file.find_last_of('/') + 1);
    std::printf("%-24s %4d %5d | %7d %6zu %6d %8.3f %8.3f | %7s %8s | %7s\n", name.c_str(), n,
                ncols, h.best, h.trees.size(), h.roundsDone, hs, hcpu, exact.c_str(),
                exactSeconds.c_str(), history >= 0 ? std::to_string(history).c_str() : "-");
    std::fflush(stdout);
  }
  std::printf(
      "heuristic met the exact best on %d of %d families the exact search finished; "
      "longest heuristic run %.3f s; threads %d; peak %.1f MiB\n",
      met, compared, longest, o.threads, brenvik::bench::peakRssMiB());
  return 0;
}

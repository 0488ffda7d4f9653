// One unconstrained search of an alignment file: its best score and time,
// and optionally the lowest score of given trees (scored column by column,
// as every search scores) and the model-fit test of the best duplication
// tree against the best unconstrained one.
//   unconstrained_probe ALIGNMENT [--trees FILE.nwk] [--threads T] [--starts S]
//                       [--seed N] [--exact]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "bench_args.h"
#include "driver/alignment_input/alignment.h"
#include "driver/tree_input/newick_reader.h"
#include "driver/trees/branch_lengths.h"
#include "driver/trees/signed_rank_test.h"
#include "driver/trees/tree_records.h"
#include "engines/exact/exact.h"
#include "engines/unconstrained/unconstrained.h"

using namespace brenvik::driver;
using brenvik::bench::parseInt;

namespace {

// Measured on the steady clock, so changes to the system time do not affect it.
double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The tree record is a temporary that lives until the end of the full expression, so the pointer
// from get() stays valid while columnChanges runs. The number of rows is passed as the tree's
// number of leaves.
std::vector<int> changesOf(const brenvik::TreeArrays &t, const std::vector<std::string> &rows) {
  return columnChanges(treeFromArrays(t, static_cast<int>(rows.size())).get(), rows);
}

// Turns per-column changes into a tree's score; an empty vector gives 0.
int sum(const std::vector<int> &v) { return std::accumulate(v.begin(), v.end(), 0); }

}  // namespace

int main(int argc, char **argv) {
  std::string treesPath;
  int threads = 1, starts = brenvik::kDefaultUnconstrainedStarts, seed = 1;
  bool exact = false, ok = argc >= 2;
  for (int a = 2; ok && a < argc; ++a) {
    // An option that needs a value matches only when another argument follows; otherwise it
    // reaches the final else and the usage text is printed.
    const bool more = a + 1 < argc;
    if (std::strcmp(argv[a], "--trees") == 0 && more) {
      treesPath = argv[++a];
    } else if (std::strcmp(argv[a], "--threads") == 0 && more) {
      ok = parseInt(argv[++a], threads);
    } else if (std::strcmp(argv[a], "--starts") == 0 && more) {
      ok = parseInt(argv[++a], starts);
    } else if (std::strcmp(argv[a], "--seed") == 0 && more) {
      ok = parseInt(argv[++a], seed);
    } else if (std::strcmp(argv[a], "--exact") == 0) {
      exact = true;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr,
                 "usage: unconstrained_probe ALIGNMENT [--trees FILE.nwk] [--threads T] "
                 "[--starts S] [--seed N] [--exact]\n");
    return 2;
  }
  try {
    const Alignment al = readAlignment(argv[1], ReadOptions{});
    // These pointers borrow the strings in al.rows, so al must stay alive and unchanged through
    // both searches, which share them.
    std::vector<const char *> raw;
    for (const std::string &r : al.rows) raw.push_back(r.c_str());
    const int n = static_cast<int>(al.rows.size());
    const int ncols = static_cast<int>(al.rows.front().size());
    brenvik::UnconstrainedSettings s;
    s.rows = raw.data();
    s.nrows = n;
    s.ncols = ncols;
    s.threads = threads;
    s.starts = starts;
    // A negative seed wraps to a large unsigned value: -1 becomes 18446744073709551615.
    s.seed = static_cast<std::uint64_t>(seed);
    const auto t0 = std::chrono::steady_clock::now();
    const brenvik::UnconstrainedResult r = brenvik::unconstrainedSearch(s);
    // No newline here: the optional parts below extend the same output line, and the last printf
    // ends it.
    std::printf("rows=%d columns=%d threads=%d starts=%d best=%d seconds=%.3f improvements=%lld", n,
                ncols, threads, starts, r.best, secondsSince(t0), r.improvements);
    if (!treesPath.empty()) {
      // -1 marks that no tree has been scored yet, so the first score is always taken. Scores 12,
      // 9 and 11 leave 9; an empty list would print -1.
      int lowest = -1;
      const std::vector<GivenTree> given = readNewickTrees(treesPath, al.names);
      for (const GivenTree &g : given) {
        const int score = sum(changesOf(g.tree, al.rows));
        if (lowest < 0 || score < lowest) lowest = score;
      }
      std::printf(" given_trees=%zu given_best=%d", given.size(), lowest);
    }
    if (exact) {
      // The duplication search gets the same rows and threads as the unconstrained one; its
      // remaining settings keep their defaults.
      brenvik::ExactSettings e;
      e.rows = raw.data();
      e.nrows = n;
      e.ncols = ncols;
      e.threads = threads;
      const auto t1 = std::chrono::steady_clock::now();
      const brenvik::ExactResult dup = brenvik::exactSearch(e);
      // Only the first kept tree is tested, even when several share the best score.
      const brenvik::TreeArrays dupTree{dup.trees.front().nodes, dup.trees.front().children};
      // The order matters: the duplication tree's changes go first and the unconstrained tree's
      // second, both per column over the same rows so that entries pair up.
      const SignedRankTest fit =
          templetonTest(changesOf(dupTree, al.rows), changesOf(r.tree, al.rows));
      std::printf(" duplication_best=%d exact_seconds=%.3f extra_steps=%lld p=%.3g", dup.best,
                  secondsSince(t1), fit.extraSteps, fit.p);
    }
    std::printf("\n");
  } catch (const std::exception &e) {
    // An exception thrown after the first printf leaves the result line without its ending; the
    // message goes to stderr and the exit status is 1, against 2 for bad usage.
    std::fprintf(stderr, "unconstrained_probe: %s\n", e.what());
    return 1;
  }
  return 0;
}

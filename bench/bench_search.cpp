// Whole searches, fast against the straightforward baseline, on fixed random
// alignments, in one run: compare the times of BM_SearchFast/9/1000/1 and
// BM_SearchBaseline/9/1000.
#include <benchmark/benchmark.h>

#include "search_once.h"
#include "straightforward_search.h"

namespace {

using brenvik::bench::randomAlignment;

// The rows are built once, before the timed loop, while each iteration constructs a new
// SearchWorkspace inside searchOnce, so that setup is part of the measured time.
void BM_SearchFast(benchmark::State &state) {
  const auto rows =
      randomAlignment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 42);
  // Only 0 selects the portable kernel; any other third argument leaves the choice automatic.
  const auto path =
      state.range(2) == 0 ? brenvik::FitchPath::Portable : brenvik::FitchPath::Automatic;
  long long trees = 0;
  // Trees are summed over all iterations because kIsRate divides by the time of all of them: 2
  // iterations of 1000000 trees in 4 s report 500000.
  for (auto _ : state) trees += brenvik::bench::searchOnce(rows, path).trees;
  state.counters["trees_per_s"] =
      benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsRate);
}

// Same generator and seed 42 as BM_SearchFast, so equal row and column arguments give both
// searches identical rows.
void BM_SearchBaseline(benchmark::State &state) {
  const auto rows =
      randomAlignment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 42);
  long long trees = 0;
  for (auto _ : state) trees += brenvik::oracle::straightforwardSearch(rows, false).completeTrees;
  state.counters["trees_per_s"] =
      benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsRate);
}

}  // namespace

// Arguments: rows, columns, kernel (0 portable, 1 automatic).
BENCHMARK(BM_SearchFast)
    ->Args({9, 1000, 1})
    ->Args({9, 1000, 0})
    ->Args({9, 5000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBaseline)->Args({9, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);
// A second registration of the same function; its own name keeps this single 12-row pass apart
// from the repeated 9-row entries.
BENCHMARK(BM_SearchFast)
    ->Name("BM_SearchFast_Scale")
    ->Args({12, 1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

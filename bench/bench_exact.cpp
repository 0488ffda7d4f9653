// The exact search against the exhaustive search on the same simulated
// alignments, in one run: compare BM_Exact/12/1000/1 with
// BM_Exhaustive/12/1000 (branch and bound), and the rate of
// BM_ExactEnumerate/12/1000 (every tree scored) with the exhaustive search's.
#include <benchmark/benchmark.h>

#include "common/exact_alignment.h"
#include "common/simulated_alignment.h"
#include "engines/exact/exact.h"
#include "search_once.h"

namespace {

using brenvik::simulate::simulatedAlignment;

// The search of an entry: the threads of its third argument, in `mode`.
void chooseSearch(brenvik::test::ExactAlignment &a, const benchmark::State &state,
                  brenvik::ExactMode mode) {
  a.settings.threads = static_cast<int>(state.range(2));
  a.settings.mode = mode;
}

void BM_Exact(benchmark::State &state) {
  brenvik::test::ExactAlignment a(
      simulatedAlignment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 42));
  chooseSearch(a, state, brenvik::ExactMode::Prune);
  long long explored = 0;
  for (auto _ : state) explored += a.run().explored;
  state.counters["explored"] =
      benchmark::Counter(static_cast<double>(explored), benchmark::Counter::kAvgIterations);
}

void BM_ExactEnumerate(benchmark::State &state) {
  brenvik::test::ExactAlignment a(
      simulatedAlignment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 42));
  chooseSearch(a, state, brenvik::ExactMode::Enumerate);
  long long trees = 0;
  for (auto _ : state) trees += a.run().completeTrees;
  state.counters["trees_per_s"] =
      benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsRate);
}

void BM_Exhaustive(benchmark::State &state) {
  const auto rows =
      simulatedAlignment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 42);
  long long trees = 0;
  for (auto _ : state) trees += brenvik::bench::searchOnce(rows).trees;
  state.counters["trees_per_s"] =
      benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsRate);
}

}  // namespace

// Arguments: rows, columns (, threads).
BENCHMARK(BM_Exact)
    ->Args({12, 1000, 1})
    ->Args({16, 1000, 1})
    ->Args({16, 1000, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactEnumerate)->Args({12, 1000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exhaustive)->Args({12, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

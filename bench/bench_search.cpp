// Whole searches, fast against the straightforward baseline, on fixed random
// alignments. Run bench/compare.sh for the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "search/engine.h"
#include "straightforward_search.h"
#include "tree.h"

namespace {

std::vector<std::string> randomAlignment(int rows, int cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> out(static_cast<std::size_t>(rows));
  // A shared ancestor with a few changes per copy, so that ties are rare.
  std::string ancestor;
  for (int c = 0; c < cols; ++c) ancestor += "ACGT"[gen() % 4];
  for (auto &r : out) {
    r = ancestor;
    for (int c = 0; c < cols; ++c) {
      if (gen() % 10 == 0) r[static_cast<std::size_t>(c)] = "ACGT-"[gen() % 5];
    }
  }
  return out;
}

// One complete search with the engine, fresh stores; returns complete trees.
long long fastSearch(const std::vector<std::string> &rows, brenvik::FitchPath path) {
  const int n = static_cast<int>(rows.size());
  std::vector<const char *> ptrs;
  for (const auto &r : rows) ptrs.push_back(r.c_str());
  std::vector<suffixtree_ptr> stores(static_cast<std::size_t>(n) + 1, nullptr);
  for (int L = 1; L <= n; ++L) stores[static_cast<std::size_t>(L)] = allocSuffixTree(L);
  long long counter = 0;
  brenvik::SearchSettings s;
  s.rows = ptrs.data();
  s.nrows = n;
  s.ncols = static_cast<int>(rows[0].size());
  s.stores = stores.data();
  s.counter = &counter;
  s.path = path;
  tree *start = allocTree(n);
  initTree(start, n);
  int best = 2147483647;
  {
    brenvik::TreeSearch search(s);
    search.run(start, n, best);
    benchmark::DoNotOptimize(best);
  }
  destroy(start);
  std::free(start);
  for (int L = 1; L <= n; ++L) {
    destroySuffixTree(stores[static_cast<std::size_t>(L)]);
    std::free(stores[static_cast<std::size_t>(L)]);
  }
  return counter;
}

void BM_SearchFast(benchmark::State &state) {
  const auto rows = randomAlignment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 42);
  const auto path = state.range(2) == 0 ? brenvik::FitchPath::Portable : brenvik::FitchPath::Automatic;
  long long trees = 0;
  for (auto _ : state) trees += fastSearch(rows, path);
  state.counters["trees_per_s"] = benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsRate);
}

void BM_SearchBaseline(benchmark::State &state) {
  const auto rows = randomAlignment(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 42);
  long long trees = 0;
  for (auto _ : state) trees += brenvik::oracle::straightforwardSearch(rows, false).completeTrees;
  state.counters["trees_per_s"] = benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsRate);
}

}  // namespace

// Arguments: rows, columns, kernel (0 portable, 1 automatic).
BENCHMARK(BM_SearchFast)->Args({9, 1000, 1})->Args({9, 1000, 0})->Args({9, 5000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBaseline)->Args({9, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFast)->Name("BM_SearchFast_Scale")->Args({12, 1000, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

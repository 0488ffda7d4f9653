// Alignments simulated along a random duplication history, as the examples
// are made (examples/make_examples.py): one random ancestral copy; events that
// each duplicate a run of adjacent copies in tandem (the second copies of the
// run inserted right after it) until there are `rows` copies; between two
// events and after the last, every copy evolves for one step (each base
// changes with probability `rate`; with probability `indel` a run of 1 to 6
// bases becomes gaps). For the tests and the benchmarks; fixed seeds give
// the same alignment on every machine (std::mt19937 with explicit draws).
#ifndef BRENVIK_TESTS_COMMON_SIMULATED_ALIGNMENT_H
#define BRENVIK_TESTS_COMMON_SIMULATED_ALIGNMENT_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace brenvik::simulate {

struct HistoryModel {
  double rate = 0.03;  // chance that a base changes in one step
  double indel = 0.1;  // chance that a copy gets a run of gaps in one step
};

inline std::vector<std::string> simulatedAlignment(int rows, int cols, std::uint32_t seed,
                                                   HistoryModel model = {}) {
  std::mt19937 gen(seed);
  auto below = [&gen](std::uint32_t n) { return static_cast<int>(gen() % n); };
  auto chance = [&gen](double p) { return static_cast<double>(gen()) < p * 4294967296.0; };
  const char *bases = "ACGT";
  std::vector<std::string> copies(1);
  for (int c = 0; c < cols; ++c) copies[0] += bases[below(4)];
  auto evolve = [&]() {
    for (auto &seq : copies) {
      for (auto &ch : seq) {
        if (ch != '-' && chance(model.rate))
          ch = bases[(std::string(bases).find(ch) + 1 + below(3)) % 4];
      }
      if (cols > 0 && chance(model.indel)) {
        const int start = below(static_cast<std::uint32_t>(cols));
        const int len = 1 + below(6);
        for (int c = start; c < cols && c < start + len; ++c)
          seq[static_cast<std::size_t>(c)] = '-';
      }
    }
  };
  while (static_cast<int>(copies.size()) < rows) {
    evolve();
    const int m = static_cast<int>(copies.size());
    const int first = below(static_cast<std::uint32_t>(m));
    const int room = std::min(m - first, rows - m);  // the run and what may still be added
    const int len = 1 + below(static_cast<std::uint32_t>(room));
    std::vector<std::string> seconds(copies.begin() + first, copies.begin() + first + len);
    copies.insert(copies.begin() + first + len, seconds.begin(), seconds.end());
  }
  evolve();
  return copies;
}

// Columns drawn at random from few bases: many ties between trees.
inline std::vector<std::string> lowVariationAlignment(int rows, int cols, int alphabet,
                                                      std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<std::string> out(static_cast<std::size_t>(rows));
  for (auto &r : out) {
    for (int c = 0; c < cols; ++c) r += "AC-GT"[gen() % static_cast<std::uint32_t>(alphabet)];
  }
  return out;
}

// Few bases, 16 rows: an exact search of some seconds on one or two
// threads, whose lower bound stays below its best for the first second or
// more, so that a one-second limit or a signal sent at the first progress
// line cuts it on a fast machine too (at 15 rows the bound meets the best
// within a second). Under the sanitizers, about ten times slower, 15 rows
// are as slow and 16 would pass the tests' time limits.
inline std::vector<std::string> slowSearchAlignment() {
#if defined(__SANITIZE_ADDRESS__)
  return lowVariationAlignment(15, 40, 5, 31);
#else
  return lowVariationAlignment(16, 40, 5, 31);
#endif
}

}  // namespace brenvik::simulate

#endif

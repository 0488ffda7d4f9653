#include "engines/exact/problem.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engines/planes/packed_alignment.h"
#include "rules/limits.h"

namespace brenvik::exact {

void checkSettings(const ExactSettings &s) {
  planes::checkShape("the exact search", s.rows, s.nrows, 1, s.ncols);
  if (s.threads < 1) throw std::invalid_argument("the thread count must be at least 1");
  if (s.keepWithin < 0 || s.keepWithin > kMaxKeepWithin) {
    throw std::invalid_argument("the margin of kept trees must be 0 to " +
                                std::to_string(kMaxKeepWithin));
  }
  if (s.maxTrees < 0) throw std::invalid_argument("the cap of kept trees must be 0 or more");
  if (s.initialBound < -1 || s.initialBound > kMaxScore) {
    throw std::invalid_argument("the initial bound must be a score, or -1");
  }
  planes::checkScorableRows(s.rows, s.nrows, s.ncols);
}

namespace {

// The rows (up to 64) whose set is the one base b, per column and base.
using SingleRows = std::array<std::uint64_t, 4>;

std::vector<SingleRows> singleRows(const planes::PackedAlignment &packed) {
  const std::size_t columns = packed.kept.columns.size();
  std::vector<SingleRows> out(columns, SingleRows{});
  for (int p = 0; p < packed.n; ++p) {
    const std::uint64_t *row = packed.leaf(p);
    for (std::size_t j = 0; j < columns; ++j) {
      const std::size_t word = (j / 256) * planes::kBlockWords + (j % 256) / 64;
      unsigned mask = 0;
      for (unsigned b = 0; b < 4; ++b) mask |= ((row[word + 4 * b] >> (j % 64)) & 1u) << b;
      if (std::popcount(mask) == 1) out[j][std::countr_zero(mask)] |= 1ULL << p;
    }
  }
  return out;
}

// The combinations (a, c) of bases that some row shows as {a} in x and {c}
// in y, as bits 4a + c.
unsigned combinationsSeen(const SingleRows &x, const SingleRows &y) {
  unsigned combos = 0;
  for (unsigned a = 0; a < 4; ++a) {
    for (unsigned c = 0; c < 4; ++c) combos |= ((x[a] & y[c]) != 0 ? 1u : 0u) << (4 * a + c);
  }
  return combos;
}

// How widely the four-base conflict of two columns is seen: over the two
// bases of each and the four combinations of them, the most rows behind the
// least seen combination (0: none). Such a conflict is more likely to stay
// above nodes whose sets grow as the history is made.
int conflictReach(const SingleRows &x, const SingleRows &y, unsigned combos) {
  int best = 0;
  for (unsigned a = 0; a < 4; ++a) {
    for (unsigned b = a + 1; b < 4; ++b) {
      // The second's bases seen with both a and b, as bits c.
      const unsigned both = (combos >> (4 * a)) & (combos >> (4 * b)) & 15u;
      if ((both & (both - 1)) == 0) continue;  // fewer than two
      for (unsigned c = 0; c < 4; ++c) {
        for (unsigned d = c + 1; d < 4; ++d) {
          if (((both >> c) & (both >> d) & 1u) == 0) continue;
          const int least = std::min({std::popcount(x[a] & y[c]), std::popcount(x[a] & y[d]),
                                      std::popcount(x[b] & y[c]), std::popcount(x[b] & y[d])});
          best = std::max(best, least);
        }
      }
    }
  }
  return best;
}

// What the pair term gives two columns over the leaves, as the kernel counts
// it (kernel_body.h, Seen): the larger of E - V + 1 over the graph of the
// combinations seen (E of them, V bases on them) and one for two bases of
// each in all four combinations (`reach` above 0).
int pairTermOf(unsigned combos, int reach) {
  if (combos == 0) return 0;
  unsigned firsts = 0, seconds = 0;
  for (unsigned a = 0; a < 4; ++a) {
    if ((combos >> (4 * a)) & 15u) firsts |= 1u << a;
    seconds |= (combos >> (4 * a)) & 15u;
  }
  return std::max(reach > 0 ? 1 : 0,
                  std::popcount(combos) + 1 - std::popcount(firsts) - std::popcount(seconds));
}

// The columns in their new order: partners side by side, the pairs in
// conflict first; `conflicting` is set to their count.
std::vector<int> pairedOrder(const std::vector<SingleRows> &rows, int &conflicting) {
  const int columns = static_cast<int>(rows.size());
  // Each column is weighed against the next `window` ones: every pair for
  // alignments of up to 632 columns, a bounded cost beyond (a quarter of a
  // second at 64 rows of 10,000 columns; a wider window raised the bound of
  // 24 INDELible copies by 0.2 % more).
  const int window = std::max(
      16, static_cast<int>(std::min<long long>(columns, 400'000LL / std::max(columns, 1))));
  auto bases = [](const SingleRows &x) {
    return std::count_if(x.begin(), x.end(), [](std::uint64_t r) { return r != 0; });
  };
  struct Conflict {
    int term, reach, first, second;
  };
  std::vector<Conflict> conflicts;
  for (int i = 0; i < columns; ++i) {
    const SingleRows &x = rows[static_cast<std::size_t>(i)];
    if (bases(x) < 2) continue;
    for (int j = i + 1; j < columns && j <= i + window; ++j) {
      const SingleRows &y = rows[static_cast<std::size_t>(j)];
      const unsigned combos = combinationsSeen(x, y);
      const int reach = conflictReach(x, y, combos);
      const int term = pairTermOf(combos, reach);
      if (term > 0) conflicts.push_back(Conflict{term, reach, i, j});
    }
  }
  // The pairs that add the most to the bound over the leaves first, and of
  // those the ones whose conflict is the most widely seen.
  std::stable_sort(conflicts.begin(), conflicts.end(), [](const Conflict &a, const Conflict &b) {
    return a.term != b.term ? a.term > b.term : a.reach > b.reach;
  });
  std::vector<char> taken(static_cast<std::size_t>(columns), 0);
  std::vector<int> order;
  for (const Conflict &c : conflicts) {
    if (taken[static_cast<std::size_t>(c.first)] || taken[static_cast<std::size_t>(c.second)])
      continue;
    taken[static_cast<std::size_t>(c.first)] = taken[static_cast<std::size_t>(c.second)] = 1;
    order.push_back(c.first);
    order.push_back(c.second);
  }
  conflicting = static_cast<int>(order.size()) / 2;
  for (int j = 0; j < columns; ++j) {
    if (!taken[static_cast<std::size_t>(j)]) order.push_back(j);
  }
  return order;
}

}  // namespace

int pairColumns(planes::PackedAlignment &packed) {
  int conflicting = 0;
  const std::vector<int> order = pairedOrder(singleRows(packed), conflicting);
  const std::size_t words = static_cast<std::size_t>(packed.n) * packed.nodeWords;
  planes::AlignedWords leaves(words);
  // Every bit set first: padding columns stay set like gaps.
  std::fill(leaves.data(), leaves.data() + words, ~0ULL);
  auto wordOf = [](std::size_t j) { return (j / 256) * planes::kBlockWords + (j % 256) / 64; };
  for (int p = 0; p < packed.n; ++p) {
    const std::uint64_t *from = packed.leaf(p);
    std::uint64_t *to = leaves.data() + static_cast<std::size_t>(p) * packed.nodeWords;
    for (std::size_t t = 0; t < order.size(); ++t) {
      const auto j = static_cast<std::size_t>(order[t]);
      for (std::size_t b = 0; b < 4; ++b) {
        if (((from[wordOf(j) + 4 * b] >> (j % 64)) & 1u) == 0)
          to[wordOf(t) + 4 * b] &= ~(1ULL << (t % 64));
      }
    }
  }
  packed.leaves = std::move(leaves);
  std::vector<int> columns;
  for (const int j : order) columns.push_back(packed.kept.columns[static_cast<std::size_t>(j)]);
  packed.kept.columns = std::move(columns);
  return conflicting;
}

}  // namespace brenvik::exact

/*
 * Computes the one-sided p-value of a signed-rank comparison of two trees' column changes.
 * templetonTest gathers the nonzero differences, sorts them by size and has doubledRanks rank
 * them; the rank sums then go to exactUpperTail or, above exactUpTo columns, to normalUpperTail.
 * Ranks stay doubled through the exact path, so that tied averages remain whole numbers and can
 * index a table.
 */
#include "driver/trees/signed_rank_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace brenvik::driver {

namespace {

// The columns that differ: |d_c| and whether A costs more there.
struct Difference {
  int size;
  bool more;
};

// Twice the average rank of each difference (whole numbers), in the order of
// `sorted` (by size), and the tie correction sum of t^3 - t.
std::vector<long long> doubledRanks(const std::vector<Difference> &sorted, double &tieTerm) {
  // Sizes 1 1 2 get doubled ranks 3 3 6 (averages 1.5 1.5 3) and a tie term of 2^3 - 2 = 6; a
  // group of one adds nothing.
  std::vector<long long> ranks(sorted.size());
  tieTerm = 0;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j < sorted.size() && sorted[j].size == sorted[i].size) ++j;
    // Ranks i+1 .. j, doubled: their average times two is i + 1 + j.
    for (std::size_t k = i; k < j; ++k) ranks[k] = static_cast<long long>(i + 1 + j);
    const auto t = static_cast<double>(j - i);
    tieTerm += t * t * t - t;
    i = j;
  }
  return ranks;
}

// P(sum of a random subset of `ranks` >= observed), each subset 2^-n.
double exactUpperTail(const std::vector<long long> &ranks, long long observed) {
  long long total = 0;
  for (const long long r : ranks) total += r;
  std::vector<double> chance(static_cast<std::size_t>(total) + 1, 0.0);
  chance[0] = 1.0;
  long long reach = 0;
  for (const long long r : ranks) {
    reach += r;
    // Downwards, so that chance[s - r] still holds its value from before this rank and no rank is
    // used twice. Sums above the old reach are still 0.
    for (long long s = reach; s >= 0; --s) {
      const double without = chance[static_cast<std::size_t>(s)];
      const double with = s >= r ? chance[static_cast<std::size_t>(s - r)] : 0.0;
      chance[static_cast<std::size_t>(s)] = 0.5 * (without + with);
    }
  }
  // For ranks 3 3 6 and observed 9, the subset sums 9, 9 and 12 out of eight subsets give 3/8.
  double tail = 0;
  for (long long s = std::max(0LL, observed); s <= total; ++s) {
    tail += chance[static_cast<std::size_t>(s)];
  }
  return std::min(1.0, tail);
}

double normalUpperTail(double wPlus, int n, double tieTerm) {
  const double m = n;
  const double mean = m * (m + 1) / 4;
  // The variance stays positive for n >= 1: even with all sizes tied it is n(n+1)^2/16.
  const double variance = m * (m + 1) * (2 * m + 1) / 24 - tieTerm / 48;
  const double z = (wPlus - mean - 0.5) / std::sqrt(variance);
  return 0.5 * std::erfc(z / std::sqrt(2.0));
}

}  // namespace

SignedRankTest templetonTest(const std::vector<int> &changesA, const std::vector<int> &changesB,
                             int exactUpTo) {
  if (changesA.size() != changesB.size()) {
    throw std::invalid_argument("the trees' column changes cover " +
                                std::to_string(changesA.size()) + " and " +
                                std::to_string(changesB.size()) + " columns");
  }
  SignedRankTest out;
  std::vector<Difference> diffs;
  for (std::size_t c = 0; c < changesA.size(); ++c) {
    const int d = changesA[c] - changesB[c];
    out.extraSteps += d;
    if (d != 0) diffs.push_back({std::abs(d), d > 0});
  }
  out.differing = static_cast<int>(diffs.size());
  // No column differs: the defaults p = 1 and exact = true stand, and the normal formula never
  // meets n = 0.
  if (diffs.empty()) return out;
  // doubledRanks finds ties as runs of neighbours, so equal sizes must be adjacent.
  std::stable_sort(diffs.begin(), diffs.end(),
                   [](const Difference &a, const Difference &b) { return a.size < b.size; });
  double tieTerm = 0;
  const std::vector<long long> ranks = doubledRanks(diffs, tieTerm);
  long long doubledMore = 0, doubledLess = 0;
  for (std::size_t k = 0; k < diffs.size(); ++k)
    (diffs[k].more ? doubledMore : doubledLess) += ranks[k];
  out.rankSumMore = static_cast<double>(doubledMore) / 2;
  out.rankSumLess = static_cast<double>(doubledLess) / 2;
  out.exact = out.differing <= exactUpTo;
  // The exact tail takes the doubled sum to match its doubled ranks; the normal one takes the true
  // sum.
  out.p = out.exact ? exactUpperTail(ranks, doubledMore)
                    : normalUpperTail(out.rankSumMore, out.differing, tieTerm);
  return out;
}

}  // namespace brenvik::driver

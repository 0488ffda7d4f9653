// Small trees and helpers shared by the driver tests.
#ifndef BRENVIK_TESTS_DRIVER_FIXTURES_H
#define BRENVIK_TESTS_DRIVER_FIXTURES_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/support_percent.h"

namespace brenvik::test {

using brenvik::driver::ReplicateResult;
using brenvik::driver::SupportPercent;
using brenvik::driver::TreeArrays;

// Trees of 4 leaves (slots 3 to 6; internal slots 0 to 2).
// ((3,4),(5,6)): the split {0,1}|{2,3} made by both children of the root.
inline TreeArrays pairsTree() {
  return {{-1, 0, 0, 1, 1, 2, 2}, {1, 2, 3, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1}};
}
// (3,(4,(5,6))): the same unrooted tree as pairsTree, rooted elsewhere.
inline TreeArrays ladderTree() {
  return {{-1, 0, 1, 0, 1, 2, 2}, {3, 1, 4, 2, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1}};
}
// ((3,5),(4,6)): the split {0,2}|{1,3}.
inline TreeArrays crossTree() {
  return {{-1, 0, 0, 1, 2, 1, 2}, {1, 2, 3, 5, 4, 6, -1, -1, -1, -1, -1, -1, -1, -1}};
}

// The names of the rows of the trees above, in row order.
inline const std::vector<std::string> kFourNames = {"A", "B", "C", "D"};

inline ReplicateResult result(int index, int score, std::vector<TreeArrays> trees) {
  ReplicateResult r;
  r.index = index;
  r.score = score;
  r.trees = std::move(trees);
  return r;
}

// The same search, score and best trees, in the same order (the trees kept
// within --keep-within are not compared).
inline bool sameResult(const ReplicateResult &a, const ReplicateResult &b) {
  if (a.index != b.index || a.score != b.score || a.trees.size() != b.trees.size() ||
      a.proven != b.proven || a.provenLowerBound() != b.provenLowerBound()) {
    return false;
  }
  for (std::size_t k = 0; k < a.trees.size(); ++k) {
    if (a.trees[k].nodes != b.trees[k].nodes || a.trees[k].children != b.trees[k].children)
      return false;
  }
  return true;
}

// A support given in tenths of a percent: supportTenths(574) is 57.4 %.
inline SupportPercent supportTenths(long tenths) { return SupportPercent(mpq_class(tenths, 1000)); }

// Random rows of A C G T and a few gaps, from a fixed seed.
inline std::vector<std::string> randomRows(int nrows, int ncols, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const char alphabet[] = "ACGTACGTACGT-";
  std::vector<std::string> rows(static_cast<std::size_t>(nrows));
  for (auto &row : rows) {
    for (int c = 0; c < ncols; ++c) row += alphabet[rng() % 13];
  }
  return rows;
}

}  // namespace brenvik::test

#endif

// What the tests of the heuristic search share: an alignment held with the
// settings of both searches pointing at it, the families of
// tests/data/heuristic (made by its make.sh), and the score of a tree by the
// tree module's own Fitch scorer.
#ifndef BRENVIK_TESTS_COMMON_HEURISTIC_FIXTURES_H
#define BRENVIK_TESTS_COMMON_HEURISTIC_FIXTURES_H

#include <string>
#include <utility>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/trees/tree_records.h"
#include "engines/exact/exact.h"
#include "engines/heuristic/heuristic.h"
#include "tree/search/fitch.h"

namespace brenvik::test {

class HeldAlignment {
 public:
  explicit HeldAlignment(std::vector<std::string> rows) : rows_(std::move(rows)) {
    for (const auto &r : rows_) pointers_.push_back(r.c_str());
    heuristic.rows = pointers_.data();
    heuristic.nrows = static_cast<int>(rows_.size());
    heuristic.ncols = rows_.empty() ? 0 : static_cast<int>(rows_[0].size());
    exact.rows = heuristic.rows;
    exact.nrows = heuristic.nrows;
    exact.ncols = heuristic.ncols;
  }
  HeldAlignment(const HeldAlignment &) = delete;
  HeldAlignment &operator=(const HeldAlignment &) = delete;

  const std::vector<std::string> &rows() const { return rows_; }

  // The Fitch score of a complete tree of these rows, by FitchScorer.
  int fitchScore(const ExactTree &t) const {
    FitchScorer scorer(pointers_.data(), heuristic.nrows, heuristic.ncols);
    const auto record = driver::treeFromArrays({t.nodes, t.children}, heuristic.nrows);
    return scorer.score(record.get());
  }

  HeuristicSettings heuristic;
  ExactSettings exact;

 private:
  std::vector<std::string> rows_;
  std::vector<const char *> pointers_;
};

// The rows of tests/data/heuristic/NAME.
inline std::vector<std::string> familyRows(const std::string &name) {
  return driver::readAlignment(std::string(BRENVIK_TEST_DATA) + "/heuristic/" + name, {}).rows;
}

// The families of tests/data/heuristic.
inline const std::vector<std::string> &familyNames() {
  static const std::vector<std::string> names = {"family_8_101.fasta", "family_10_102.fasta",
                                                 "family_12_103.fasta", "family_11_104.fasta",
                                                 "family_12_105.fasta"};
  return names;
}

}  // namespace brenvik::test

#endif

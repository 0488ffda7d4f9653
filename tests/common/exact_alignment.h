// An alignment and the exact search's settings that point at it, for the
// tests, the benchmarks and the fuzz targets of the exact search.
#ifndef BRENVIK_TESTS_COMMON_EXACT_ALIGNMENT_H
#define BRENVIK_TESTS_COMMON_EXACT_ALIGNMENT_H

#include <string>
#include <utility>
#include <vector>

#include "engines/exact/exact.h"

namespace brenvik::test {

// Owns the rows; `settings` points at them (rows, nrows, ncols: the length
// of the first row, 0 without rows) with every other field at its default,
// for the caller to set. Neither copied nor moved: the settings would then
// point at rows that are gone.
class ExactAlignment {
 public:
  explicit ExactAlignment(std::vector<std::string> rows) : rows_(std::move(rows)) {
    for (const std::string &r : rows_) pointers_.push_back(r.c_str());
    settings.rows = pointers_.data();
    settings.nrows = static_cast<int>(rows_.size());
    settings.ncols = rows_.empty() ? 0 : static_cast<int>(rows_[0].size());
  }
  ExactAlignment(const ExactAlignment &) = delete;
  ExactAlignment &operator=(const ExactAlignment &) = delete;

  const std::vector<std::string> &rows() const { return rows_; }
  ExactResult run() const { return exactSearch(settings); }

  ExactSettings settings;

 private:
  std::vector<std::string> rows_;
  std::vector<const char *> pointers_;  // one per row, into rows_
};

}  // namespace brenvik::test

#endif

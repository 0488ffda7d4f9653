#include "engines/exact/problem.h"

#include <stdexcept>
#include <string>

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

}  // namespace brenvik::exact

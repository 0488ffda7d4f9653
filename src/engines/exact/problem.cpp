#include "engines/exact/problem.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include "rules/alphabet.h"
#include "rules/limits.h"

namespace brenvik::exact {

namespace {

// A character as an error message shows it: quoted when printable, else its
// byte value.
std::string shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  std::string out;
  if (std::isprint(u) != 0) {
    out.push_back('\'');
    out.push_back(c);
    out.push_back('\'');
  } else {
    out = "byte " + std::to_string(u);
  }
  return out;
}

void checkRows(const ExactSettings &s) {
  for (int r = 0; r < s.nrows; ++r) {
    for (int c = 0; c < s.ncols; ++c) {
      if (baseMask(s.rows[r][c]) == 0) {
        throw std::invalid_argument("row " + std::to_string(r + 1) + ", column " +
                                    std::to_string(c + 1) + ": " + shown(s.rows[r][c]) +
                                    " is not one of " + kScoredCharactersText);
      }
    }
  }
}

}  // namespace

void checkSettings(const ExactSettings &s) {
  if (s.nrows < 1 || s.nrows > kMaxExactRows) {
    throw std::invalid_argument("the exact search serves alignments of 1 to " +
                                std::to_string(kMaxExactRows) + " rows, not " +
                                std::to_string(s.nrows));
  }
  if (s.ncols < 0 || s.ncols > kMaxColumns) {
    throw std::invalid_argument("the exact search serves 0 to " + std::to_string(kMaxColumns) +
                                " columns, not " + std::to_string(s.ncols));
  }
  if (s.rows == nullptr) throw std::invalid_argument("no rows given");
  if (s.threads < 1) throw std::invalid_argument("the thread count must be at least 1");
  if (s.keepWithin < 0 || s.keepWithin > kMaxKeepWithin) {
    throw std::invalid_argument("the margin of kept trees must be 0 to " +
                                std::to_string(kMaxKeepWithin));
  }
  if (s.initialBound < -1 || s.initialBound > kMaxScore) {
    throw std::invalid_argument("the initial bound must be a score, or -1");
  }
  checkRows(s);
}

}  // namespace brenvik::exact

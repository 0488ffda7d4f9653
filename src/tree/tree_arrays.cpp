#include "tree/tree_arrays.h"

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

namespace brenvik {
namespace {

// The rows below slot v, written to below[] for v and the internal slots
// under it; `seen` counts the slots met, so that a slot met twice or a
// child out of range is refused rather than followed.
std::uint64_t fillBelow(const std::vector<int> &children, int nrows, int v,
                        std::vector<std::uint64_t> &below, int &seen) {
  const int slots = 2 * nrows - 1;
  if (v < 0 || v >= slots || ++seen > slots) {
    throw std::invalid_argument("the children are no complete tree of " + std::to_string(nrows) +
                                " leaves");
  }
  if (v >= nrows - 1) return std::uint64_t{1} << (v - (nrows - 1));
  const auto slot = static_cast<std::size_t>(v);
  return below[slot] = fillBelow(children, nrows, children[2 * slot], below, seen) |
                       fillBelow(children, nrows, children[2 * slot + 1], below, seen);
}

}  // namespace

std::vector<std::uint64_t> rowsBelow(const std::vector<int> &children, int nrows) {
  if (nrows < 2 || nrows > std::numeric_limits<std::uint64_t>::digits ||
      children.size() != static_cast<std::size_t>(2 * (2 * nrows - 1))) {
    throw std::invalid_argument("no complete tree of " + std::to_string(nrows) +
                                " leaves (2 to 64)");
  }
  std::vector<std::uint64_t> below(static_cast<std::size_t>(nrows - 1));
  int seen = 0;
  fillBelow(children, nrows, 0, below, seen);
  if (seen != 2 * nrows - 1) {
    throw std::invalid_argument("the children are no complete tree of " + std::to_string(nrows) +
                                " leaves");
  }
  return below;
}

void tallyClades(const std::vector<int> &children, int nrows,
                 std::map<std::uint64_t, long long> &clades,
                 std::map<std::uint64_t, long long> &roots) {
  const std::vector<std::uint64_t> below = rowsBelow(children, nrows);
  for (std::size_t v = 1; v < below.size(); ++v) ++clades[below[v]];
  const int first = children[0];
  ++roots[first < nrows - 1 ? below[static_cast<std::size_t>(first)]
                            : std::uint64_t{1} << (first - (nrows - 1))];
}

}  // namespace brenvik

// The rows that the module's search serves (its limit is stated in
// rules/limits.h); the search, the workspace and the farm ask here.
#ifndef BRENVIK_TREE_SEARCH_LIMITS_H
#define BRENVIK_TREE_SEARCH_LIMITS_H

#include <string>

#include "tree/tree.h"

namespace brenvik {

// True for a row count that the search serves: 2 to kMaxSearchRows.
inline constexpr bool searchServesRows(int nrows) { return nrows >= 2 && nrows <= kMaxSearchRows; }

// The message for a row count that it does not serve.
inline std::string rowLimitMessage(int nrows) {
  return "the search serves alignments of 2 to " + std::to_string(kMaxSearchRows) + " rows, not " +
         std::to_string(nrows);
}

}  // namespace brenvik

#endif

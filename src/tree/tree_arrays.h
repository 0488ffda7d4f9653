// A complete tree as plain arrays: what a search keeps and hands out, what
// the dataset's result message carries, what the driver records. The one
// tree-array type of the module and the driver.
#ifndef BRENVIK_TREE_TREE_ARRAYS_H
#define BRENVIK_TREE_TREE_ARRAYS_H

#include <cstdint>
#include <map>
#include <vector>

namespace brenvik {

// The 2T-1 slots of a complete tree of T leaves: internal slots 0..T-2 (root
// 0), leaf slots T-1..2T-2 (leaf T-1+r is row r).
struct TreeArrays {
  std::vector<int> nodes;     // parent of each slot, -1 for the root
  std::vector<int> children;  // first and second child of each slot, in pairs (-1 for a leaf)
};

// The rows below each internal slot of a complete tree of nrows (2 to 64)
// leaves, given by its children as in TreeArrays: element v for slot v (bit
// r: row r), the root's holding every row. Children that are no complete
// tree of nrows leaves: std::invalid_argument.
std::vector<std::uint64_t> rowsBelow(const std::vector<int> &children, int nrows);

// Counts one complete tree of nrows (2 to 64) leaves, given by its children
// as in TreeArrays, into a tally of trees' rooted structure: clades gains
// one for the rows below each internal slot other than the root (bit r: row
// r), roots one for the rows below the root's first child. What the exact
// search counts of the trees it meets and what the driver counts of a list
// it cuts. Children that are no complete tree of nrows leaves:
// std::invalid_argument.
void tallyClades(const std::vector<int> &children, int nrows,
                 std::map<std::uint64_t, long long> &clades,
                 std::map<std::uint64_t, long long> &roots);

}  // namespace brenvik

#endif

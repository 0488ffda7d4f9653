// A complete tree as plain arrays: what a search keeps and hands out, what
// the dataset's result message carries, what the driver records. The one
// tree-array type of the module and the driver.
#ifndef BRENVIK_TREE_TREE_ARRAYS_H
#define BRENVIK_TREE_TREE_ARRAYS_H

#include <vector>

namespace brenvik {

// The 2T-1 slots of a complete tree of T leaves: internal slots 0..T-2 (root
// 0), leaf slots T-1..2T-2 (leaf T-1+r is row r).
struct TreeArrays {
  std::vector<int> nodes;     // parent of each slot, -1 for the root
  std::vector<int> children;  // first and second child of each slot, in pairs (-1 for a leaf)
};

}  // namespace brenvik

#endif

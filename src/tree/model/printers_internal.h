// Pieces of the tree printers that other listings of the module share.
#ifndef BRENVIK_TREE_MODEL_PRINTERS_INTERNAL_H
#define BRENVIK_TREE_MODEL_PRINTERS_INTERNAL_H

#include "tree/tree.h"

namespace brenvik {

// Prints the line that introduces a tree of the best-tree list: the parents of
// all slots (showNodesInLine), one more blank, the parenthesised form of the
// tree from slot 0 and a line end. The text is sized from the tree.
void showTreeLine(tree *t);

// The decimal digits of v (0 or more) as printed: what sizes the texts of
// slot numbers.
constexpr int decimalDigits(int v) {
  int d = 1;
  while (v >= 10) {
    v /= 10;
    ++d;
  }
  return d;
}

}  // namespace brenvik

#endif

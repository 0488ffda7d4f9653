// Pieces of the tree printers that other listings of the module share.
#ifndef BRENVIK_MODEL_PRINTERS_INTERNAL_H
#define BRENVIK_MODEL_PRINTERS_INTERNAL_H

#include "tree.h"

namespace brenvik {

// Prints the line that introduces a tree of the best-tree list: the parents of
// all slots (showNodesInLine), one more blank, the parenthesised form of the
// tree from slot 0 and a line end. The text is sized from the tree.
void showTreeLine(tree *t);

}  // namespace brenvik

#endif

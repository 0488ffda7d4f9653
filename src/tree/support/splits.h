// The quiet core of split support: canonical split codes of a tree and the
// shares that a list of trees adds to a support table, without the diagnostic
// printing of the module's bipartition operations (which use these functions).
//
// Split code of an internal node of a tree of n leaves: bit n-1-k is set when
// the leaf at position k lies below the node (position 0 is the most
// significant bit). Canonical code: the code of the side that does not hold
// position 0, so a leaf set and its complement share one code; canonical codes
// run from 0 to 2^(n-1)-1, the root's being 0. Codes are 32-bit, so every
// function here serves 1 to 30 leaves and refuses other counts (message on
// standard output, non-zero exit).
#ifndef BRENVIK_TREE_SUPPORT_SPLITS_H
#define BRENVIK_TREE_SUPPORT_SPLITS_H

#include "tree/tree.h"

namespace brenvik {

// The largest leaf count whose split codes fit a 32-bit signed integer.
inline constexpr int kMaxSplitLeaves = 30;

// Canonical split code of every internal node of complete tree t (slots
// 0..numintnodes-1), written to codes[0..numintnodes-1]. Prints nothing.
void splitCodes(const tree *t, int *codes);

// Number of cells of the support table for n leaves: 2^(n-1).
int supportTableSize(int n);

// Adds to `table` (supportTableSize(n) cells) the share 1/k of each of the k
// trees: for every tree and every internal node, the cell of its canonical
// code gains 1/k (quotient and sum in double, stored as float), exactly as
// countBipartitions does. Prints nothing. All trees must be complete trees of
// n leaves; trees that differ from the first in numleaves or numintnodes are
// refused. k = 0 adds nothing.
void addTreeShares(float *table, tree *const *trees, int k);

}  // namespace brenvik

#endif

// Allocation-free helpers over tree records, for the search's hot path.
// They rely on allocTree keeping the child pairs of a record in one block,
// pair k at children[0] + 2k.
#ifndef BRENVIK_TREE_MODEL_RECORD_INTERNAL_H
#define BRENVIK_TREE_MODEL_RECORD_INTERNAL_H

#include "tree/tree.h"

namespace brenvik {

// Copies into dst (already allocated with the same capacity) everything that
// getCopyOfTree copies: the counts, all parent entries and all child pairs.
void copyTreeInto(tree *dst, const tree *src);

// Writes the label vector of t (numintnodes + numleaves entries, entry 0 the
// root's parent -1) into out, without building the relabelled copy: the same
// values as getVectorFromTree(getCopyRelabelled2(t)). Returns the length.
// When `preorder` is given, the slots of the internal nodes are written there
// in pre-order (preorder[k] is the slot numbered k). t must have at most
// 2*kMaxSearchRows - 1 node slots.
int labelVectorInto(const tree *t, int *out, int *preorder = nullptr);

}  // namespace brenvik

#endif

// One order for the trees of every search: each tree's internal slots are
// renumbered in pre-order (root 0, first child before second), and trees are
// ordered by their parenthesised form, the text saveTree writes from the
// root: "(" first "," second ")" around internal nodes, leaves as their slot
// numbers. That text does not depend on how the internal slots are numbered,
// so the exhaustive and the exact search, any thread count and any spread of
// the work put the same trees in the same order.
#ifndef BRENVIK_TREE_MODEL_CANONICAL_H
#define BRENVIK_TREE_MODEL_CANONICAL_H

#include <string>

namespace brenvik {

// A complete tree of `leaves` leaves in the tree record's slot convention:
// 2*leaves-1 slots, internal slots 0..leaves-2, the leaf at position p in slot
// leaves-1+p; nodes[v] is the parent of v (-1 for the root), children[2v] and
// children[2v+1] the first and second child of v (-1 for a leaf).
// Renumbers the internal slots in place so that they come in pre-order, the
// first child's subtree before the second's, the root in slot 0. Leaves keep
// their slots.
void renumberPreorder(int leaves, int *nodes, int *children);

// The parenthesised form of the tree written from its root (the internal slot
// without a parent; slot 0 for a single leaf), as saveTree writes it.
std::string parenthesisedForm(int leaves, const int *nodes, const int *children);

}  // namespace brenvik

#endif

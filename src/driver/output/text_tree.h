// A rooted tree drawn in text for the terminal: the root on the left, one
// line per leaf with its name at the right, and between two neighbouring
// leaves the line of the node that joins them, carrying its support on the
// branch that leads to it:
//
//            +------ A
//     +---90-+
//     |      +------ B
//   --+
//     |      +------ C
//     +---85-+
//            +------ D
//
// Every line is a leaf's or exactly one internal node's (the n-1 gaps between
// n leaves in drawing order match the n-1 internal nodes, each gap taken by
// the node that joins its two leaves), so no two nodes share a line, and a
// node's vertical line spans only lines of its own descendants, which are
// drawn further right: nothing crosses.
#ifndef BRENVIK_DRIVER_OUTPUT_TEXT_TREE_H
#define BRENVIK_DRIVER_OUTPUT_TEXT_TREE_H

#include <string>
#include <vector>

#include "tree/tree.h"

namespace brenvik::driver {

// The drawing of complete tree t (first child above the second): names[r]
// for the leaf of row r, nodeLabels[v] (when given and not empty) on the
// branch leading to internal slot v. Lines end with '\n' and carry no
// trailing blanks. Labels longer than kTextTreeLabelWidth characters are cut.
std::string textTree(const tree *t, const std::vector<std::string> &names,
                     const std::vector<std::string> &nodeLabels = {});

inline constexpr int kTextTreeLabelWidth = 4;

}  // namespace brenvik::driver

#endif

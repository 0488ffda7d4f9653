// The reference tree drawn with its branch lengths (a phylogram): the same
// rooted tree as the duplication history, read as a tree of base changes.
//
// The root is at the left; each copy's branch runs rightwards as long as its
// number of changes (branch_lengths.h), which is written above it (below it
// where above meets another text, left out where both do; none for a branch
// without changes); the
// observed copies end at the right, one line each from the top in the tree's
// order (first child first), with their names. A scale bar and a caption say
// what a length is. A self-contained SVG, like the history picture.
#ifndef BRENVIK_DRIVER_OUTPUT_PHYLOGRAM_H
#define BRENVIK_DRIVER_OUTPUT_PHYLOGRAM_H

#include <string>
#include <vector>

#include "driver/output/history_picture.h"
#include "driver/replicate.h"

namespace brenvik::driver {

struct Phylogram {
  std::string svg;  // a complete SVG document (UTF-8, no XML declaration)
  double width = 0, height = 0;
  std::vector<double> x, y;       // x[v], y[v]: where slot v's branch ends
  std::vector<PlacedText> texts;  // names, lengths, scale and caption
};

// Draws complete tree `tree` of names.size() leaves (2 to 64) with
// lengths[v], the changes on the branch above slot v (one per slot, the
// root's ignored). Throws std::invalid_argument when the sizes disagree or a
// length is negative.
Phylogram drawPhylogram(const TreeArrays &tree, const std::vector<std::string> &names,
                        const std::vector<int> &lengths);

}  // namespace brenvik::driver

#endif

// Newick text of trees with the sequence names.
#ifndef BRENVIK_DRIVER_OUTPUT_NEWICK_H
#define BRENVIK_DRIVER_OUTPUT_NEWICK_H

#include <string>
#include <vector>

#include "driver/trees/tree_records.h"
#include "tree/tree.h"

namespace brenvik::driver {

// A sequence name as a Newick label: unchanged when it holds none of the
// characters that Newick reserves (blanks, ( ) [ ] ' : ; ,), else between
// single quotes with each quote doubled. An empty name is written ''.
std::string newickName(const std::string &name);

// Newick text of complete tree t, ending with ';': the leaf in slot
// nrows-1+r is named names[r]; internal slot v, the root excepted, carries
// nodeLabels[v] after its closing parenthesis when that is given and not
// empty; slot v, the root excepted, carries ":" and branchLengths[v] when
// that is given. The first child is written first.
std::string newickOfTree(const tree *t, const std::vector<std::string> &names,
                         const std::vector<std::string> &nodeLabels = {},
                         const std::vector<int> &branchLengths = {});

// One Newick line per tree of the list, in list order.
std::string newickOfList(const TreeList &list, const std::vector<std::string> &names);

}  // namespace brenvik::driver

#endif

// The files of a run that show trees: the tree list file, Newick with the
// sequence names, the list without repeated unrooted trees, and the writing
// of a text file in one piece.
#ifndef BRENVIK_DRIVER_OUTPUTS_H
#define BRENVIK_DRIVER_OUTPUTS_H

#include <string>
#include <vector>

#include "driver/tree_records.h"
#include "tree.h"

namespace brenvik::driver {

// A sequence name as a Newick label: unchanged when it holds none of the
// characters that Newick reserves (blanks, ( ) [ ] ' : ; ,), else between
// single quotes with each quote doubled. An empty name is written ''.
std::string newickName(const std::string &name);

// Newick text of complete tree t, ending with ';': the leaf in slot
// nrows-1+r is named names[r]; internal slot v, the root excepted, carries
// nodeLabels[v] after its closing parenthesis when that is given and not
// empty. The first child is written first.
std::string newickOfTree(const tree *t, const std::vector<std::string> &names,
                         const std::vector<std::string> &nodeLabels = {});

// One Newick line per tree of the list, in list order.
std::string newickOfList(const TreeList &list, const std::vector<std::string> &names);

// Copies of the trees of `list` in list order, each tree that is the same
// unrooted tree as an earlier one (areIdentical) left out. Main thread only.
TreeList distinctTrees(const TreeList &list);

// Writes the tree list file of `list` to `path`: one line "(form);" per tree,
// by the module's saveTreesToFile, through a temporary file renamed over
// `path`; throws std::runtime_error naming the file when a write fails. Main
// thread only (it borrows firsttree).
void writeTreeListFile(const std::string &path, const TreeList &list);

// Writes `text` to `path` through a temporary file in the same directory,
// renamed over `path` once every byte is written and closed; throws
// std::runtime_error naming the file when anything fails.
void writeFileAtomically(const std::string &path, const std::string &text);

}  // namespace brenvik::driver

#endif

// The tree list file: one line "(form);" per tree, the module's layout.
#ifndef BRENVIK_DRIVER_OUTPUT_TREE_LIST_FILE_H
#define BRENVIK_DRIVER_OUTPUT_TREE_LIST_FILE_H

#include <string>

#include "driver/trees/tree_records.h"

namespace brenvik::driver {

// Writes the tree list file of `list` to `path`: one line "(form);" per tree,
// by the module's saveTreesToFile, through a temporary file renamed over
// `path`; throws std::runtime_error naming the file when a write fails. Main
// thread only (it borrows firsttree).
void writeTreeListFile(const std::string &path, const TreeList &list);

}  // namespace brenvik::driver

#endif

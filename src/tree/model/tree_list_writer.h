// The writer of the tree list file over any list of tree records: the
// module's saveTreesToFile writes the global best-tree list through it, and
// callers with lists of their own (the driver) pass them without pointing
// the global list at them.
#ifndef BRENVIK_TREE_MODEL_TREE_LIST_WRITER_H
#define BRENVIK_TREE_MODEL_TREE_LIST_WRITER_H

#include <cstdio>

#include "tree/tree.h"

namespace brenvik {

// Writes one line "(form);" per tree of the list that starts at `head`
// (linked through `next`; nullptr: an empty list), in list order. A failed
// write leaves the stream's error indicator set (ferror) for the caller to
// check. Reads only the records given.
void writeTreeList(FILE *fp, const tree *head);

}  // namespace brenvik

#endif

/*
 * Hands the list's head to the tree writer, which fills a pending file; the commit comes last.
 */
#include "driver/output/tree_list_file.h"

#include "driver/output/atomic_file.h"
#include "tree/model/tree_list_writer.h"

namespace brenvik::driver {

void writeTreeListFile(const std::string &path, const TreeList &list) {
  PendingFile out(path);
  writeTreeList(out.file(), list.head());
  out.commit();
}

}  // namespace brenvik::driver

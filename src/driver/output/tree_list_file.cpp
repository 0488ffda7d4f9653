#include "driver/output/tree_list_file.h"

#include "driver/output/atomic_file.h"

namespace brenvik::driver {

void writeTreeListFile(const std::string &path, const TreeList &list) {
  PendingFile out(path);
  {
    BorrowedBestList borrowed(list.head());
    saveTreesToFile(out.file());
  }
  out.commit();
}

}  // namespace brenvik::driver

// The exact search's kernels for any processor: no flags beyond the build's.
#include "engines/exact/exact_kernel.h"

namespace brenvik::exact {

const KernelTable &portableKernels() {
  static const KernelTable table = makeTable();
  return table;
}

}  // namespace brenvik::exact

// The engines' kernels for any processor: no flags beyond the build's.
#include "engines/planes/kernel_body.h"

namespace brenvik::planes {

const KernelTable &portableKernels() {
  static const KernelTable table = makeTable();
  return table;
}

}  // namespace brenvik::planes

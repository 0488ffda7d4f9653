// The engines' kernels compiled for AVX2 and POPCNT (this file alone
// gets those flags); used only when the processor reports both.
#include "engines/planes/kernel_body.h"

namespace brenvik::planes {

const KernelTable &avx2Kernels() {
  static const KernelTable table = makeTable();
  return table;
}

}  // namespace brenvik::planes

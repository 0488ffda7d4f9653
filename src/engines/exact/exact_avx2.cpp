// The exact search's kernels compiled for AVX2 and POPCNT (this file alone
// gets those flags); used only when the processor reports both.
#include "engines/exact/exact_kernel.h"

namespace brenvik::exact {

const KernelTable &avx2Kernels() {
  static const KernelTable table = makeTable();
  return table;
}

}  // namespace brenvik::exact

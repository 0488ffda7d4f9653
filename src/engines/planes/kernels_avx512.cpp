// The engines' kernels compiled for AVX-512 F, VL and VPOPCNTDQ (this file
// alone gets those flags): the same 256-bit code, where the compiler joins
// three-input logic into one instruction and counts bits in vector lanes;
// used only when the processor reports all three.
#include "engines/planes/kernel_body.h"

namespace brenvik::planes {

const KernelTable &avx512Kernels() {
  static const KernelTable table = makeTable();
  return table;
}

bool avx512KernelsAvailable() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vpopcntdq");
#else
  return false;
#endif
}

}  // namespace brenvik::planes

// The Fitch kernel compiled for AVX2 and POPCNT (this file alone gets those
// flags); called only when the processor reports both.
#include "tree/search/fitch_kernel.h"

namespace brenvik::kernels {

int fitchAvx2(const FitchStep *steps, int nsteps, std::uint64_t *planes, int blocks) {
  return fitchKernelBody(steps, nsteps, planes, blocks);
}

}  // namespace brenvik::kernels

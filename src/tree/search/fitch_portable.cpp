// The Fitch kernel for any x86-64 (or other) processor: no flags beyond the
// build's own.
#include "tree/search/fitch_kernel.h"

namespace brenvik::kernels {

int fitchPortable(const FitchStep *steps, int nsteps, std::uint64_t *planes, int blocks) {
  return fitchKernelBody(steps, nsteps, planes, blocks);
}

}  // namespace brenvik::kernels

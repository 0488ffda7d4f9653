// The Fitch kernel, written once and compiled once per instruction set (see
// fitch_portable.cpp and fitch_avx2.cpp, each with its own flags).
//
// Textbook Fitch step for one column, with state sets as 4-bit masks:
//   common = left & right;
//   if (common == 0) { set = left | right; changes += 1; } else set = common;
// Here a word holds 64 columns of one base, so the step runs on 64 columns at
// once, and a block of four words (one 256-bit vector) on 256:
//   common_b = left_b & right_b                 for each base b
//   empty    = ~(common_A | common_C | common_T | common_G)
//                                               (columns with no common base)
//   set_b    = common_b | (empty & (left_b | right_b))
//   changes += popcount(empty)
#ifndef BRENVIK_TREE_SEARCH_FITCH_KERNEL_H
#define BRENVIK_TREE_SEARCH_FITCH_KERNEL_H

#include <cstdint>
#include <cstring>

#include "tree/search/fitch.h"

namespace brenvik::kernels {

// Internal linkage: each instruction-set file keeps its own copy.
typedef std::uint64_t Block __attribute__((vector_size(32)));

static inline int fitchKernelBody(const FitchStep *steps, int nsteps, std::uint64_t *planes,
                                  int blocks) {
  // Plane layout of one slot: [base][block][4 words].
  const int planeWords = blocks * 4;
  long long changes = 0;
  for (int s = 0; s < nsteps; ++s) {
    const std::uint64_t *l = planes + steps[s].left;
    const std::uint64_t *r = planes + steps[s].right;
    std::uint64_t *d = planes + steps[s].dst;
    for (int b = 0; b < blocks; ++b) {
      const int o = 4 * b;
      Block l0, l1, l2, l3, r0, r1, r2, r3;
      std::memcpy(&l0, l + o, 32);
      std::memcpy(&l1, l + planeWords + o, 32);
      std::memcpy(&l2, l + 2 * planeWords + o, 32);
      std::memcpy(&l3, l + 3 * planeWords + o, 32);
      std::memcpy(&r0, r + o, 32);
      std::memcpy(&r1, r + planeWords + o, 32);
      std::memcpy(&r2, r + 2 * planeWords + o, 32);
      std::memcpy(&r3, r + 3 * planeWords + o, 32);
      const Block c0 = l0 & r0, c1 = l1 & r1, c2 = l2 & r2, c3 = l3 & r3;
      const Block empty = ~(c0 | c1 | c2 | c3);
      const Block s0 = c0 | (empty & (l0 | r0));
      const Block s1 = c1 | (empty & (l1 | r1));
      const Block s2 = c2 | (empty & (l2 | r2));
      const Block s3 = c3 | (empty & (l3 | r3));
      std::memcpy(d + o, &s0, 32);
      std::memcpy(d + planeWords + o, &s1, 32);
      std::memcpy(d + 2 * planeWords + o, &s2, 32);
      std::memcpy(d + 3 * planeWords + o, &s3, 32);
      changes += __builtin_popcountll(empty[0]) + __builtin_popcountll(empty[1]) +
                 __builtin_popcountll(empty[2]) + __builtin_popcountll(empty[3]);
    }
  }
  return static_cast<int>(changes);
}

}  // namespace brenvik::kernels

#endif

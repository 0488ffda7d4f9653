// The exact search's kernels, as a table of functions, one table per
// instruction set (exact_portable.cpp, exact_avx2.cpp).
//
// A node's state sets take `blocks` blocks of 256 columns; a block holds four
// 256-bit planes, one per base in the order A, C, T, G (16 words): bit c of
// plane b is set when column c may carry base b. A gap sets all four planes,
// and padding columns are set like gaps, so they never score.
#ifndef BRENVIK_SEARCH_EXACT_INTERNAL_H
#define BRENVIK_SEARCH_EXACT_INTERNAL_H

#include <cstdint>

namespace brenvik::exact {

constexpr int kBlockWords = 16;  // 4 planes x 4 words

struct KernelTable {
  // dst = Fitch join of x and y; returns the changes.
  int (*join)(const std::uint64_t *x, const std::uint64_t *y, std::uint64_t *dst, int blocks);
  // The changes of the join of x and y, nothing stored; may stop counting
  // once past `limit` (then returns some value above it).
  int (*joinCost)(const std::uint64_t *x, const std::uint64_t *y, int blocks, int limit);
  // Both trees over three nodes: out[0] = changes of ((a,b),c), out[1] of
  // (a,(b,c)); counting may stop once both are past `limit`.
  void (*lastOfThree)(const std::uint64_t *a, const std::uint64_t *b, const std::uint64_t *c,
                      int blocks, int limit, int out[2]);
  // The changes of ((a,c),(b,d)); may stop counting once past `limit`.
  int (*lastOfFour)(const std::uint64_t *a, const std::uint64_t *b, const std::uint64_t *c,
                    const std::uint64_t *d, int blocks, int limit);
  // The lower bound of the changes still needed above the m nodes; may stop
  // counting once past `limit`.
  int (*bound)(const std::uint64_t *const *nodes, int m, int blocks, int limit);
};

const KernelTable &portableKernels();
const KernelTable &avx2Kernels();

}  // namespace brenvik::exact

#endif

// The engines' kernels over bit planes, as a table of functions, one table
// per instruction set (kernels_portable.cpp, kernels_avx2.cpp,
// kernels_avx512.cpp).
//
// A node's state sets take `blocks` blocks of 256 columns; a block holds four
// 256-bit planes, one per base in the order A, C, T, G (16 words): bit c of
// plane b is set when column c may carry base b. A gap sets all four planes,
// and padding columns are set like gaps, so they never score.
#ifndef BRENVIK_ENGINES_PLANES_KERNELS_H
#define BRENVIK_ENGINES_PLANES_KERNELS_H

#include <cstdint>

namespace brenvik::planes {

constexpr int kBlockWords = 16;  // 4 planes x 4 words
// The bound's accumulators of one block over some nodes: for each of the 14
// sets of one to three bases, the columns where it meets every node's set.
constexpr int kHitWords = 56;  // 14 x 4 words
// The pair term's accumulators of one block over some nodes: for each of the
// 16 combinations (a, c) of bases, the column pairs where some node's set is
// {a} in the first column and {c} in the second.
constexpr int kSeenWords = 64;  // 16 x 4 words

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
  // Accumulators of runs of nodes: out[i], for i < count, is `from` (the
  // accumulators of some nodes) with nodes[0..i] added. hitRun makes the
  // per-column bound's (blocks x kHitWords words), pairRun the pair term's
  // (blocks x kSeenWords words).
  using RunFunction = void (*)(const std::uint64_t *const *nodes, int count,
                               const std::uint64_t *from, std::uint64_t *const *out, int blocks);
  RunFunction hitRun;
  // floorsFrom[b], for b in 0..blocks, the per-column bound over blocks b..
  // of the nodes of the accumulators `prefix` and `suffix` together (0 at
  // `blocks`).
  void (*hitFloors)(const std::uint64_t *prefix, const std::uint64_t *suffix, int blocks,
                    int *floorsFrom);
  // The bound of a reduction's result without making it: the nodes before the
  // block (prefix: the accumulators of nodes 0..p-1), after it (suffix: of
  // nodes p+2k..m-1) and the k joins of firsts[i] with seconds[i]. It may
  // stop counting, and return some value above limit - changes, once the
  // reduction's `changes` plus the result's bound must pass `limit`:
  // floorsFrom is what hitFloors gives for the state reduced, and no column's
  // bound plus the reduction's changes in it falls below the state's bound
  // of that column (the argument is in kernel_body.h).
  int (*childBound)(const std::uint64_t *prefix, const std::uint64_t *suffix,
                    const std::uint64_t *const *firsts, const std::uint64_t *const *seconds, int k,
                    int blocks, int changes, const int *floorsFrom, int limit);
  // The changes that joining c to the join of a and b adds (the columns
  // where c shares no base with that join), the join never stored: the cost
  // of putting a subtree of set c on the edge between nodes of sets a and b.
  // May stop counting once past `limit`.
  int (*joinedCost)(const std::uint64_t *a, const std::uint64_t *b, const std::uint64_t *c,
                    int blocks, int limit);
  // The columns where x holds a base that y does not; may stop counting once
  // past `limit`.
  int (*notWithin)(const std::uint64_t *x, const std::uint64_t *y, int blocks, int limit);
  // The exact search's pair term over the m nodes: over the column pairs
  // (bits 2t and 2t+1 of each word), the changes they need beyond their two
  // per-column bounds, by the count that worker.cpp proves; may stop
  // counting once past `limit`.
  int (*pairBound)(const std::uint64_t *const *nodes, int m, int blocks, int limit);
  // The pair term's counterparts of hitRun and childBound, over accumulators
  // of blocks x kSeenWords words: childPairBound is the pairBound of a
  // reduction's result without making it.
  RunFunction pairRun;
  int (*childPairBound)(const std::uint64_t *prefix, const std::uint64_t *suffix,
                        const std::uint64_t *const *firsts, const std::uint64_t *const *seconds,
                        int k, int blocks, int limit);
};

const KernelTable &portableKernels();
const KernelTable &avx2Kernels();
const KernelTable &avx512Kernels();

// True when this processor can run avx512Kernels (AVX-512 F, VL and
// VPOPCNTDQ).
bool avx512KernelsAvailable();

}  // namespace brenvik::planes

#endif

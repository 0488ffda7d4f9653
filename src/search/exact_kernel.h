// The exact search's kernels, written once and compiled once per instruction
// set (exact_portable.cpp, exact_avx2.cpp, each with its own flags).
//
// Textbook Fitch step for one column, with state sets as 4-bit masks:
//   common = left & right;
//   if (common == 0) { set = left | right; changes += 1; } else set = common;
// On a block of 256 columns, one 256-bit vector per base:
//   common_b = left_b & right_b
//   empty    = ~(common_A | common_C | common_T | common_G)
//   set_b    = common_b | (empty & (left_b | right_b))
//   changes += popcount(empty)
//
// The lower bound for one column: the fewest bases that meet every node's set,
// minus one. With the planes, "base b is in every set" is the AND over nodes
// of plane b; "one of bases a, b is in every set" the AND of (a | b); the
// same for triples. A column then needs at least
//   [no single base meets all] + [no pair meets all] + [no triple meets all]
// changes, each bracket a popcount of the complement of an OR of ANDs.
#ifndef BRENVIK_SEARCH_EXACT_KERNEL_H
#define BRENVIK_SEARCH_EXACT_KERNEL_H

#include <cstdint>
#include <cstring>

#include "search/exact_internal.h"

// The helpers below pass 256-bit vectors by value; they have internal linkage
// and are inlined, so no call between files depends on how vectors are passed.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brenvik::exact {

namespace {

typedef std::uint64_t Vec __attribute__((vector_size(32)));

struct Set4 {
  Vec p[4];
};

inline Vec loadVec(const std::uint64_t *at) {
  Vec v;
  std::memcpy(&v, at, 32);
  return v;
}

inline Set4 loadSet(const std::uint64_t *node, int block) {
  const std::uint64_t *at = node + block * kBlockWords;
  return Set4{{loadVec(at), loadVec(at + 4), loadVec(at + 8), loadVec(at + 12)}};
}

inline void storeSet(std::uint64_t *node, int block, const Set4 &s) {
  std::memcpy(node + block * kBlockWords, &s.p[0], 32);
  std::memcpy(node + block * kBlockWords + 4, &s.p[1], 32);
  std::memcpy(node + block * kBlockWords + 8, &s.p[2], 32);
  std::memcpy(node + block * kBlockWords + 12, &s.p[3], 32);
}

inline int popcount(Vec v) {
  return __builtin_popcountll(v[0]) + __builtin_popcountll(v[1]) + __builtin_popcountll(v[2]) +
         __builtin_popcountll(v[3]);
}

// Columns where x and y share no base.
inline Vec emptyOf(const Set4 &x, const Set4 &y) {
  return ~((x.p[0] & y.p[0]) | (x.p[1] & y.p[1]) | (x.p[2] & y.p[2]) | (x.p[3] & y.p[3]));
}

inline Set4 joined(const Set4 &x, const Set4 &y, Vec empty) {
  Set4 s;
  for (int b = 0; b < 4; ++b) s.p[b] = (x.p[b] & y.p[b]) | (empty & (x.p[b] | y.p[b]));
  return s;
}

int kJoin(const std::uint64_t *x, const std::uint64_t *y, std::uint64_t *dst, int blocks) {
  int changes = 0;
  for (int k = 0; k < blocks; ++k) {
    const Set4 a = loadSet(x, k), b = loadSet(y, k);
    const Vec e = emptyOf(a, b);
    storeSet(dst, k, joined(a, b, e));
    changes += popcount(e);
  }
  return changes;
}

int kJoinCost(const std::uint64_t *x, const std::uint64_t *y, int blocks, int limit) {
  int changes = 0;
  for (int k = 0; k < blocks && changes <= limit; ++k) {
    changes += popcount(emptyOf(loadSet(x, k), loadSet(y, k)));
  }
  return changes;
}

void kLastOfThree(const std::uint64_t *a, const std::uint64_t *b, const std::uint64_t *c,
                  int blocks, int limit, int out[2]) {
  int left = 0, right = 0;
  for (int k = 0; k < blocks && (left <= limit || right <= limit); ++k) {
    const Set4 sa = loadSet(a, k), sb = loadSet(b, k), sc = loadSet(c, k);
    const Vec eab = emptyOf(sa, sb), ebc = emptyOf(sb, sc);
    const Set4 ab = joined(sa, sb, eab), bc = joined(sb, sc, ebc);
    left += popcount(eab) + popcount(emptyOf(ab, sc));
    right += popcount(ebc) + popcount(emptyOf(sa, bc));
  }
  out[0] = left;
  out[1] = right;
}

int kLastOfFour(const std::uint64_t *a, const std::uint64_t *b, const std::uint64_t *c,
                const std::uint64_t *d, int blocks, int limit) {
  int changes = 0;
  for (int k = 0; k < blocks && changes <= limit; ++k) {
    const Set4 sa = loadSet(a, k), sb = loadSet(b, k), sc = loadSet(c, k), sd = loadSet(d, k);
    const Vec eac = emptyOf(sa, sc), ebd = emptyOf(sb, sd);
    changes +=
        popcount(eac) + popcount(ebd) + popcount(emptyOf(joined(sa, sc, eac), joined(sb, sd, ebd)));
  }
  return changes;
}

int kBound(const std::uint64_t *const *nodes, int m, int blocks, int limit) {
  int total = 0;
  for (int k = 0; k < blocks && total <= limit; ++k) {
    const Vec ones = ~Vec{0, 0, 0, 0};
    Vec s0 = ones, s1 = ones, s2 = ones, s3 = ones;                              // singles
    Vec p01 = ones, p02 = ones, p03 = ones, p12 = ones, p13 = ones, p23 = ones;  // pairs
    Vec t012 = ones, t013 = ones, t023 = ones, t123 = ones;                      // triples
    for (int v = 0; v < m; ++v) {
      const Set4 s = loadSet(nodes[v], k);
      s0 &= s.p[0];
      s1 &= s.p[1];
      s2 &= s.p[2];
      s3 &= s.p[3];
      const Vec o01 = s.p[0] | s.p[1], o23 = s.p[2] | s.p[3];
      p01 &= o01;
      p23 &= o23;
      p02 &= s.p[0] | s.p[2];
      p03 &= s.p[0] | s.p[3];
      p12 &= s.p[1] | s.p[2];
      p13 &= s.p[1] | s.p[3];
      t012 &= o01 | s.p[2];
      t013 &= o01 | s.p[3];
      t023 &= o23 | s.p[0];
      t123 &= o23 | s.p[1];
    }
    total += popcount(~(s0 | s1 | s2 | s3)) + popcount(~(p01 | p02 | p03 | p12 | p13 | p23)) +
             popcount(~(t012 | t013 | t023 | t123));
  }
  return total;
}

inline KernelTable makeTable() {
  return KernelTable{kJoin, kJoinCost, kLastOfThree, kLastOfFour, kBound};
}

}  // namespace

}  // namespace brenvik::exact

#endif

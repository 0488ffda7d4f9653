// The engines' kernels, written once and compiled once per instruction set
// (kernels_portable.cpp, kernels_avx2.cpp, each with its own flags).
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
#ifndef BRENVIK_ENGINES_PLANES_KERNEL_BODY_H
#define BRENVIK_ENGINES_PLANES_KERNEL_BODY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engines/planes/kernels.h"

// The helpers below pass 256-bit vectors by value; they have internal linkage
// and are inlined, so no call between files depends on how vectors are passed.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brenvik::planes {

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

// The 14 AND accumulators of the bound over some nodes, for one block:
// singles A, C, T, G; pairs AC, AT, AG, CT, CG, TG; triples ACT, ACG, ATG, CTG.
struct Hits {
  Vec h[kHitWords / 4];
};

inline Hits allHit() {
  Hits a;
  for (auto &v : a.h) v = ~Vec{0, 0, 0, 0};
  return a;
}

inline void addNode(Hits &a, const Set4 &s) {
  const Vec o01 = s.p[0] | s.p[1], o23 = s.p[2] | s.p[3];
  a.h[0] &= s.p[0];
  a.h[1] &= s.p[1];
  a.h[2] &= s.p[2];
  a.h[3] &= s.p[3];
  a.h[4] &= o01;
  a.h[5] &= s.p[0] | s.p[2];
  a.h[6] &= s.p[0] | s.p[3];
  a.h[7] &= s.p[1] | s.p[2];
  a.h[8] &= s.p[1] | s.p[3];
  a.h[9] &= o23;
  a.h[10] &= o01 | s.p[2];
  a.h[11] &= o01 | s.p[3];
  a.h[12] &= o23 | s.p[0];
  a.h[13] &= o23 | s.p[1];
}

inline int boundOfHits(const Hits &a) {
  const Vec single = a.h[0] | a.h[1] | a.h[2] | a.h[3];
  const Vec pair = a.h[4] | a.h[5] | a.h[6] | a.h[7] | a.h[8] | a.h[9];
  const Vec triple = a.h[10] | a.h[11] | a.h[12] | a.h[13];
  return popcount(~single) + popcount(~pair) + popcount(~triple);
}

inline Hits loadHits(const std::uint64_t *at) {
  Hits a;
  for (int j = 0; j < kHitWords / 4; ++j) a.h[j] = loadVec(at + 4 * j);
  return a;
}

inline void storeHits(std::uint64_t *at, const Hits &a) {
  for (int j = 0; j < kHitWords / 4; ++j) std::memcpy(at + 4 * j, &a.h[j], 32);
}

int kBound(const std::uint64_t *const *nodes, int m, int blocks, int limit) {
  int total = 0;
  for (int k = 0; k < blocks && total <= limit; ++k) {
    Hits a = allHit();
    for (int v = 0; v < m; ++v) addNode(a, loadSet(nodes[v], k));
    total += boundOfHits(a);
  }
  return total;
}

void kSuffixes(const std::uint64_t *const *nodes, int m, int blocks, std::uint64_t *suffix) {
  const std::size_t stride = static_cast<std::size_t>(blocks) * kHitWords;
  for (int k = 0; k < blocks; ++k) {
    Hits a = allHit();
    storeHits(suffix + m * stride + k * kHitWords, a);
    for (int v = m - 1; v >= 0; --v) {
      addNode(a, loadSet(nodes[v], k));
      storeHits(suffix + v * stride + k * kHitWords, a);
    }
  }
}

void kExtend(std::uint64_t *hits, const std::uint64_t *node, int blocks) {
  for (int k = 0; k < blocks; ++k) {
    Hits a = loadHits(hits + k * kHitWords);
    addNode(a, loadSet(node, k));
    storeHits(hits + k * kHitWords, a);
  }
}

int kChildBound(const std::uint64_t *prefix, const std::uint64_t *suffix,
                const std::uint64_t *const *firsts, const std::uint64_t *const *seconds, int k,
                int blocks, int limit) {
  int total = 0;
  for (int b = 0; b < blocks && total <= limit; ++b) {
    const Hits before = loadHits(prefix + b * kHitWords), after = loadHits(suffix + b * kHitWords);
    Hits a;
    for (int j = 0; j < kHitWords / 4; ++j) a.h[j] = before.h[j] & after.h[j];
    for (int i = 0; i < k; ++i) {
      const Set4 x = loadSet(firsts[i], b), y = loadSet(seconds[i], b);
      addNode(a, joined(x, y, emptyOf(x, y)));
    }
    total += boundOfHits(a);
  }
  return total;
}

int kJoinedCost(const std::uint64_t *a, const std::uint64_t *b, const std::uint64_t *c, int blocks,
                int limit) {
  int changes = 0;
  for (int k = 0; k < blocks && changes <= limit; ++k) {
    const Set4 sa = loadSet(a, k), sb = loadSet(b, k);
    changes += popcount(emptyOf(joined(sa, sb, emptyOf(sa, sb)), loadSet(c, k)));
  }
  return changes;
}

// The columns where exactly one base is in the set.
inline Vec singleBase(const Set4 &s) {
  // Odd parity leaves one or three bases; three of four fill A,C or T,G.
  return (s.p[0] ^ s.p[1] ^ s.p[2] ^ s.p[3]) & ~((s.p[0] & s.p[1]) | (s.p[2] & s.p[3]));
}

// The pair term's accumulators of one block over some nodes. For the pair
// of columns at bits 2t (first) and 2t+1 (second): seen[a][c] at bit 2t when
// some node's set is {a} in the first and {c} in the second. Nodes are added
// with OR, so the accumulators of a state are those of its parts joined.
struct Seen {
  Vec s[4][4];
};

inline Seen noneSeen() {
  Seen a;
  for (auto &row : a.s) {
    for (auto &v : row) v = Vec{0, 0, 0, 0};
  }
  return a;
}

inline void addSeen(Seen &a, const Set4 &s) {
  const Vec one = singleBase(s);
  Vec first[4], second[4];
  for (int b = 0; b < 4; ++b) {
    first[b] = s.p[b] & one;
    second[b] = first[b] >> 1;  // the partner's bit 2t+1 moved to 2t
  }
  for (int x = 0; x < 4; ++x) {
    for (int c = 0; c < 4; ++c) a.s[x][c] |= first[x] & second[c];
  }
}

// The pairs that count: two bases a != b of the first and c != d of the
// second seen in all four combinations.
inline int conflictsOf(const Seen &a) {
  constexpr std::uint64_t kEven = 0x5555555555555555ULL;
  const Vec even = {kEven, kEven, kEven, kEven};
  Vec conflict = {0, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    for (int d = c + 1; d < 4; ++d) {
      // The first's bases seen with both c and d: a conflict when two are.
      Vec both[4];
      for (int x = 0; x < 4; ++x) both[x] = a.s[x][c] & a.s[x][d];
      conflict |=
          (both[0] & both[1]) | (both[2] & both[3]) | ((both[0] | both[1]) & (both[2] | both[3]));
    }
  }
  return popcount(conflict & even);
}

inline Seen loadSeen(const std::uint64_t *at) {
  Seen a;
  for (int j = 0; j < 16; ++j) a.s[j / 4][j % 4] = loadVec(at + 4 * j);
  return a;
}

inline void storeSeen(std::uint64_t *at, const Seen &a) {
  for (int j = 0; j < 16; ++j) std::memcpy(at + 4 * j, &a.s[j / 4][j % 4], 32);
}

int kPairBound(const std::uint64_t *const *nodes, int m, int blocks, int limit) {
  int total = 0;
  for (int k = 0; k < blocks && total <= limit; ++k) {
    Seen a = noneSeen();
    for (int v = 0; v < m; ++v) addSeen(a, loadSet(nodes[v], k));
    total += conflictsOf(a);
  }
  return total;
}

void kPairSuffixes(const std::uint64_t *const *nodes, int m, int blocks, std::uint64_t *suffix) {
  const std::size_t stride = static_cast<std::size_t>(blocks) * kSeenWords;
  for (int k = 0; k < blocks; ++k) {
    Seen a = noneSeen();
    storeSeen(suffix + m * stride + k * kSeenWords, a);
    for (int v = m - 1; v >= 0; --v) {
      addSeen(a, loadSet(nodes[v], k));
      storeSeen(suffix + v * stride + k * kSeenWords, a);
    }
  }
}

void kPairExtend(std::uint64_t *seen, const std::uint64_t *node, int blocks) {
  for (int k = 0; k < blocks; ++k) {
    Seen a = loadSeen(seen + k * kSeenWords);
    addSeen(a, loadSet(node, k));
    storeSeen(seen + k * kSeenWords, a);
  }
}

int kChildPairBound(const std::uint64_t *prefix, const std::uint64_t *suffix,
                    const std::uint64_t *const *firsts, const std::uint64_t *const *seconds, int k,
                    int blocks, int limit) {
  int total = 0;
  for (int b = 0; b < blocks && total <= limit; ++b) {
    Seen a = loadSeen(prefix + b * kSeenWords);
    const Seen after = loadSeen(suffix + b * kSeenWords);
    for (int j = 0; j < 16; ++j) a.s[j / 4][j % 4] |= after.s[j / 4][j % 4];
    for (int i = 0; i < k; ++i) {
      const Set4 x = loadSet(firsts[i], b), y = loadSet(seconds[i], b);
      addSeen(a, joined(x, y, emptyOf(x, y)));
    }
    total += conflictsOf(a);
  }
  return total;
}

inline KernelTable makeTable() {
  return KernelTable{kJoin,         kJoinCost,   kLastOfThree,   kLastOfFour, kBound,
                     kSuffixes,     kExtend,     kChildBound,    kJoinedCost, kPairBound,
                     kPairSuffixes, kPairExtend, kChildPairBound};
}

}  // namespace

}  // namespace brenvik::planes

#endif

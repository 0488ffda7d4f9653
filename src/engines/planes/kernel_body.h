// The engines' kernels, written once and compiled once per instruction set
// (kernels_portable.cpp, kernels_avx2.cpp, kernels_avx512.cpp, each with its
// own flags).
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

#if defined(__AVX512VPOPCNTDQ__) && defined(__AVX512VL__)
#include <immintrin.h>
#endif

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

// The set bits of the 256 columns: with AVX-512 VPOPCNTDQ one count per
// lane in a single instruction, else one per word.
inline int popcount(Vec v) {
#if defined(__AVX512VPOPCNTDQ__) && defined(__AVX512VL__)
  const Vec lanes = reinterpret_cast<Vec>(_mm256_popcnt_epi64(reinterpret_cast<__m256i>(v)));
  return static_cast<int>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
#else
  return __builtin_popcountll(v[0]) + __builtin_popcountll(v[1]) + __builtin_popcountll(v[2]) +
         __builtin_popcountll(v[3]);
#endif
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

// Accumulators of some nodes, for one block: what a bound over those nodes
// needs, such that the accumulators of a state are those of its parts
// merged. Two kinds (Hits, Seen below) share the kernels after them; each
// has none() (of no node), add (one node), merge (another part's) and
// count (its bound), and is kWords words in memory.

// The per-column bound's: 14 AND accumulators, singles A, C, T, G; pairs
// AC, AT, AG, CT, CG, TG; triples ACT, ACG, ATG, CTG.
struct Hits {
  static constexpr int kWords = kHitWords;
  Vec v[kWords / 4];

  static Hits none() {
    Hits a;
    for (auto &x : a.v) x = ~Vec{0, 0, 0, 0};
    return a;
  }
  void add(const Set4 &s) {
    const Vec o01 = s.p[0] | s.p[1], o23 = s.p[2] | s.p[3];
    v[0] &= s.p[0];
    v[1] &= s.p[1];
    v[2] &= s.p[2];
    v[3] &= s.p[3];
    v[4] &= o01;
    v[5] &= s.p[0] | s.p[2];
    v[6] &= s.p[0] | s.p[3];
    v[7] &= s.p[1] | s.p[2];
    v[8] &= s.p[1] | s.p[3];
    v[9] &= o23;
    v[10] &= o01 | s.p[2];
    v[11] &= o01 | s.p[3];
    v[12] &= o23 | s.p[0];
    v[13] &= o23 | s.p[1];
  }
  void merge(const Hits &o) {
    for (int j = 0; j < kWords / 4; ++j) v[j] &= o.v[j];
  }
  int count() const {
    const Vec single = v[0] | v[1] | v[2] | v[3];
    const Vec pair = v[4] | v[5] | v[6] | v[7] | v[8] | v[9];
    const Vec triple = v[10] | v[11] | v[12] | v[13];
    return popcount(~single) + popcount(~pair) + popcount(~triple);
  }
};

// The columns where exactly one base is in the set.
inline Vec singleBase(const Set4 &s) {
  // Odd parity leaves one or three bases; three of four fill A,C or T,G.
  return (s.p[0] ^ s.p[1] ^ s.p[2] ^ s.p[3]) & ~((s.p[0] & s.p[1]) | (s.p[2] & s.p[3]));
}

// A counter of one-bit planes, lane by lane: bit k of the count in b[k].
template <int Bits>
struct Tally {
  Vec b[Bits];

  static Tally zero() {
    Tally t;
    for (auto &x : t.b) x = Vec{0, 0, 0, 0};
    return t;
  }
  // Adds x to the lanes of a count below 2^used - 1 (used <= Bits): the
  // carry never needs more bits, so the rest are left alone.
  void add(Vec x, int used) {
    for (int k = 0; k < used; ++k) {
      const Vec carry = b[k] & x;
      b[k] ^= x;
      x = carry;
    }
  }
  // The sum over the lanes of `mask` of their counts.
  int sum(Vec mask) const {
    int total = 0;
    for (int k = 0; k < Bits; ++k) total += popcount(b[k] & mask) << k;
    return total;
  }
};

// The fewest bits that hold counts up to `count`.
constexpr int bitsFor(int count) { return count < 2 ? 1 : 1 + bitsFor(count / 2); }

// The pair term's: for the pair of columns at bits 2t (first) and 2t+1
// (second), v[4a+c] at bit 2t when some node's set is {a} in the first and
// {c} in the second (OR accumulators): the edges of the graph between the
// bases of the two columns that worker.cpp proves needs one change more than
// the per-column bounds for each independent cycle. A pair counts the larger
// of E - V + 1 (E edges, V bases on them: a lower bound of that number when
// there is an edge, as the graph has at least one part) and one when two
// bases a != b of the first and c != d of the second were seen in all four
// combinations (a cycle in a part when the graph has several).
struct Seen {
  static constexpr int kWords = kSeenWords;
  Vec v[kWords / 4];

  static Seen none() {
    Seen a;
    for (auto &x : a.v) x = Vec{0, 0, 0, 0};
    return a;
  }
  void add(const Set4 &s) {
    const Vec one = singleBase(s);
    Vec first[4], second[4];
    for (int b = 0; b < 4; ++b) {
      first[b] = s.p[b] & one;
      second[b] = first[b] >> 1;  // the partner's bit 2t+1 moved to 2t
    }
    for (int x = 0; x < 4; ++x) {
      for (int c = 0; c < 4; ++c) v[4 * x + c] |= first[x] & second[c];
    }
  }
  void merge(const Seen &o) {
    for (int j = 0; j < kWords / 4; ++j) v[j] |= o.v[j];
  }
  int count() const {
    constexpr std::uint64_t kEven = 0x5555555555555555ULL;
    const Vec even = {kEven, kEven, kEven, kEven};
    // The edges plus one, and the bases on them, counted lane by lane.
    Tally<bitsFor(17)> edges = Tally<bitsFor(17)>::zero();
    edges.add(~Vec{0, 0, 0, 0}, 1);
    for (int j = 0; j < 16; ++j) edges.add(v[j], bitsFor(j + 2));
    Tally<bitsFor(8)> bases = Tally<bitsFor(8)>::zero();
    for (int x = 0; x < 4; ++x) {
      bases.add(v[4 * x] | v[4 * x + 1] | v[4 * x + 2] | v[4 * x + 3], bitsFor(2 * x + 1));
      bases.add(v[x] | v[4 + x] | v[8 + x] | v[12 + x], bitsFor(2 * x + 2));
    }
    // edges - bases, two's complement on one bit more than edges has (the
    // difference lies in -7..17); counted where it is above zero.
    constexpr int kBits = bitsFor(17) + 1;
    Tally<kBits> diff;
    Vec borrow = {0, 0, 0, 0};
    for (int k = 0; k < kBits; ++k) {
      const Vec e = k < bitsFor(17) ? edges.b[k] : Vec{0, 0, 0, 0};
      const Vec u = k < bitsFor(8) ? bases.b[k] : Vec{0, 0, 0, 0};
      diff.b[k] = e ^ u ^ borrow;
      borrow = (~e & u) | (~(e ^ u) & borrow);
    }
    Vec any = {0, 0, 0, 0}, positive = {0, 0, 0, 0};
    for (const Vec &x : v) any |= x;
    for (const Vec &x : diff.b) positive |= x;
    const Vec counted = ~diff.b[kBits - 1] & positive & any & even;
    return diff.sum(counted) + popcount(fourCycle() & ~counted & even);
  }

 private:
  // The lanes with two bases of each column seen in all four combinations.
  Vec fourCycle() const {
    Vec conflict = {0, 0, 0, 0};
    for (int c = 0; c < 4; ++c) {
      for (int d = c + 1; d < 4; ++d) {
        // The first's bases seen with both c and d: a conflict when two are.
        Vec both[4];
        for (int x = 0; x < 4; ++x) both[x] = v[4 * x + c] & v[4 * x + d];
        conflict |=
            (both[0] & both[1]) | (both[2] & both[3]) | ((both[0] | both[1]) & (both[2] | both[3]));
      }
    }
    return conflict;
  }
};

template <class Acc>
inline Acc loadAcc(const std::uint64_t *at) {
  Acc a;
  for (int j = 0; j < Acc::kWords / 4; ++j) a.v[j] = loadVec(at + 4 * j);
  return a;
}

template <class Acc>
inline void storeAcc(std::uint64_t *at, const Acc &a) {
  for (int j = 0; j < Acc::kWords / 4; ++j) std::memcpy(at + 4 * j, &a.v[j], 32);
}

// The bound over the m nodes.
template <class Acc>
int boundOver(const std::uint64_t *const *nodes, int m, int blocks, int limit) {
  int total = 0;
  for (int k = 0; k < blocks && total <= limit; ++k) {
    Acc a = Acc::none();
    for (int v = 0; v < m; ++v) a.add(loadSet(nodes[v], k));
    total += a.count();
  }
  return total;
}

// out[i] = from with nodes[0..i] added, for i < count: one block at a time,
// the accumulator kept in registers along the run.
template <class Acc>
void runOf(const std::uint64_t *const *nodes, int count, const std::uint64_t *from,
           std::uint64_t *const *out, int blocks) {
  for (int k = 0; k < blocks; ++k) {
    Acc a = loadAcc<Acc>(from + k * Acc::kWords);
    for (int i = 0; i < count; ++i) {
      a.add(loadSet(nodes[i], k));
      storeAcc(out[i] + k * Acc::kWords, a);
    }
  }
}

void kHitFloors(const std::uint64_t *prefix, const std::uint64_t *suffix, int blocks,
                int *floorsFrom) {
  floorsFrom[blocks] = 0;
  for (int k = blocks - 1; k >= 0; --k) {
    Hits a = loadAcc<Hits>(prefix + k * Hits::kWords);
    a.merge(loadAcc<Hits>(suffix + k * Hits::kWords));
    floorsFrom[k] = floorsFrom[k + 1] + a.count();
  }
}

// The accumulators of a reduction's result in block b: the parts before and
// after the block merged, and the block's k joins added; with CountChanges,
// `changes` gets the joins' changes in the block.
template <class Acc, bool CountChanges>
inline Acc childAccOf(const std::uint64_t *prefix, const std::uint64_t *suffix,
                      const std::uint64_t *const *firsts, const std::uint64_t *const *seconds,
                      int k, int b, int *changes) {
  Acc a = loadAcc<Acc>(prefix + b * Acc::kWords);
  a.merge(loadAcc<Acc>(suffix + b * Acc::kWords));
  for (int i = 0; i < k; ++i) {
    const Set4 x = loadSet(firsts[i], b), y = loadSet(seconds[i], b);
    const Vec empty = emptyOf(x, y);
    if constexpr (CountChanges) *changes += popcount(empty);
    a.add(joined(x, y, empty));
  }
  return a;
}

// The per-column bound of a reduction's result. Per column, the result's
// bound plus the reduction's changes there is at least the state's bound: a
// join that changes nothing leaves the intersection of its two sets, and
// whatever meets it meets both; a join that changes leaves their union, and
// adding either set's base to what meets it meets both (one more base, one
// change). So once the bound of the blocks counted, with the larger of all
// the changes and those counted so far plus the state's bound of the blocks
// left, passes `limit`, the figure does.
int kChildBound(const std::uint64_t *prefix, const std::uint64_t *suffix,
                const std::uint64_t *const *firsts, const std::uint64_t *const *seconds, int k,
                int blocks, int changes, const int *floorsFrom, int limit) {
  int total = 0, counted = 0;
  for (int b = 0; b < blocks; ++b) {
    total += childAccOf<Hits, true>(prefix, suffix, firsts, seconds, k, b, &counted).count();
    const int changesFrom = counted + floorsFrom[b + 1];
    if (total + (changes > changesFrom ? changes : changesFrom) > limit) return limit - changes + 1;
  }
  return total;
}

// The pair term of a reduction's result.
int kChildPairBound(const std::uint64_t *prefix, const std::uint64_t *suffix,
                    const std::uint64_t *const *firsts, const std::uint64_t *const *seconds, int k,
                    int blocks, int limit) {
  int total = 0;
  for (int b = 0; b < blocks && total <= limit; ++b) {
    total += childAccOf<Seen, false>(prefix, suffix, firsts, seconds, k, b, nullptr).count();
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

int kNotWithin(const std::uint64_t *x, const std::uint64_t *y, int blocks, int limit) {
  int count = 0;
  for (int k = 0; k < blocks && count <= limit; ++k) {
    const Set4 a = loadSet(x, k), b = loadSet(y, k);
    count +=
        popcount((a.p[0] & ~b.p[0]) | (a.p[1] & ~b.p[1]) | (a.p[2] & ~b.p[2]) | (a.p[3] & ~b.p[3]));
  }
  return count;
}

inline KernelTable makeTable() {
  KernelTable t{};
  t.join = kJoin;
  t.joinCost = kJoinCost;
  t.lastOfThree = kLastOfThree;
  t.lastOfFour = kLastOfFour;
  t.bound = boundOver<Hits>;
  t.hitRun = runOf<Hits>;
  t.hitFloors = kHitFloors;
  t.childBound = kChildBound;
  t.joinedCost = kJoinedCost;
  t.notWithin = kNotWithin;
  t.pairBound = boundOver<Seen>;
  t.pairRun = runOf<Seen>;
  t.childPairBound = kChildPairBound;
  return t;
}

}  // namespace

}  // namespace brenvik::planes

#endif

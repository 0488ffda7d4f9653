// How large a problem each search serves, and the score arithmetic that
// follows from it. Stated once: the readers, the options, the engines, the
// messages and the module's workspace ask here.
#ifndef BRENVIK_RULES_LIMITS_H
#define BRENVIK_RULES_LIMITS_H

#include <climits>

namespace brenvik {

// The exhaustive search keeps every tree it has met in its tree stores: 15
// rows already take 316,038,060 trees and about 18 GiB of stores per thread.
inline constexpr int kMaxExhaustiveRows = 15;

// The exact search and everything after it (splits as 64-bit leaf masks,
// node positions in one byte of a unit) serve up to 64 rows. An alignment
// may have as many rows as the largest search serves.
inline constexpr int kMaxExactRows = 64;
inline constexpr int kMaxAlignmentRows = kMaxExactRows;

// Columns of one alignment. A column costs at most rows - 1 changes in any
// tree, so every score is at most kMaxScore.
inline constexpr int kMaxColumns = 1 << 24;
inline constexpr long long kMaxScore = static_cast<long long>(kMaxExactRows - 1) * kMaxColumns;

// The widest margin of kept trees above the best (--keep-within).
inline constexpr int kMaxKeepWithin = 1000000;

// "No bound yet": above every score plus every margin, with room left so that
// a bound plus a margin, or a score plus a cost, never overflows an int.
inline constexpr int kNoBound = static_cast<int>(kMaxScore + kMaxKeepWithin + 1);
static_assert(static_cast<long long>(kNoBound) * 2 < INT_MAX,
              "two scores above every real one still fit an int");

}  // namespace brenvik

#endif

// The best unconstrained parsimony score: a heuristic search over every
// rooted binary tree of the rows (any topology, no chromosome order), scored
// as every other search scores (Fitch, a gap matches every base). It tells
// how much the duplication model costs: the best duplication tree's score
// minus this one.
//
// The search, per start:
//   1. Stepwise addition: the rows in a random order (or a given start tree);
//      three rows make the first tree, each further row goes on the branch
//      where it adds the fewest changes (ties drawn at random).
//   2. Rearrangements until none improves the score: every branch is cut in
//      turn, and the two parts are joined again at the best pair of branches
//      (one of each part) if that scores strictly lower than the tree. SPR
//      passes first (one part keeps its old attachment point), then TBR
//      passes (both parts take any of their branches) once SPR finds nothing.
//
// Why the joins are scored exactly: a Fitch score does not depend on where
// the tree is rooted. Rooting a tree of two parts X and Y on the branch that
// joins them, at branches e of X and f of Y, gives
//   score = score(X) + score(Y) + changes of the join of R(e) and R(f),
// where R(e) is the Fitch set of X rooted on e: the join of the two sets seen
// across e. Every part's sets across every branch come from one pass up and
// one pass down (about three joins per node), so one cut costs O(n) joins and
// each candidate join one cost count.
//
// Columns. As the exact search does: only the informative columns are packed
// into bit planes (planes/packed_alignment.h); the constant ones cost the
// same in every tree and are added to every score that leaves the search.
//
// Reproducible: start i (given start trees first, then the random ones) draws
// its order and its ties from stream i of the seed (random/generators.h) and
// depends on nothing else; the best tree is the lowest score, ties going to
// the lowest start. So without a stop or a deadline the result depends on
// the seed and the number of starts alone, not on the thread count.
//
// Memory: per thread, about 7 * nrows node sets of ncols / 2 bytes each.
#ifndef BRENVIK_ENGINES_UNCONSTRAINED_UNCONSTRAINED_H
#define BRENVIK_ENGINES_UNCONSTRAINED_UNCONSTRAINED_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "tree/search/fitch.h"
#include "tree/tree_arrays.h"

namespace brenvik {

// Random addition orders searched when the caller does not say.
inline constexpr int kDefaultUnconstrainedStarts = 16;

struct UnconstrainedSettings {
  const char *const *rows = nullptr;         // nrows rows of at least ncols of A C G T -
  int nrows = 0;                             // 2 to kMaxAlignmentRows
  int ncols = 0;                             // 0 to kMaxColumns
  int threads = 1;                           // 1 or more
  int starts = kDefaultUnconstrainedStarts;  // random addition orders (0 or more)
  std::uint64_t seed = 1;
  // Complete trees of nrows leaves (TreeArrays' slot convention) that are
  // improved like the random starts, before them: a search given the best
  // duplication tree never ends above its score.
  std::vector<TreeArrays> startTrees;
  // When set and true, the search stops soon and reports finished = false.
  const std::atomic<bool> *stop = nullptr;
  // The search stops soon after this time and reports finished = false.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  FitchPath path = FitchPath::Automatic;  // kernels: AVX2 when available
};

struct UnconstrainedResult {
  int best = 0;  // the lowest score met, constant columns included
  // A tree of that score: 2n-1 slots, internal 0..n-2 numbered in pre-order
  // (root 0, first child's subtree first), leaf slot n-1+r is row r; rooted
  // on row 0's branch (the root's first child is row 0's leaf), and of two
  // children the first is the one holding the lower row.
  TreeArrays tree;
  int bestStart = 0;           // the start that found it (start trees first)
  int startsDone = 0;          // starts improved until no rearrangement helped
  long long improvements = 0;  // rearrangements applied, over every start
  bool finished = true;        // false when stopped or out of time
};

// Searches the alignment. Throws std::invalid_argument for settings out of
// range, a start tree that is no complete tree of nrows leaves, and a
// character other than A C G T - (naming its row and column, from 1). Even
// when stopped at once, the first start's addition tree is built (a few
// thousand joins at most), so the result always holds a tree.
UnconstrainedResult unconstrainedSearch(const UnconstrainedSettings &settings);

}  // namespace brenvik

#endif

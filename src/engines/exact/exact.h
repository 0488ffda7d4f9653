// The exact search: every most-parsimonious duplication tree (and every tree
// within a margin of the best) of alignments of up to 64 rows, with no tree
// store, by a canonical enumeration of duplication histories read backwards,
// scored as they grow, under branch and bound.
//
// Histories read backwards. The observed copies in chromosome order are the
// n nodes of the start; a reduction (p, k) joins the 2k adjacent nodes at
// position p pairwise into k new ones, down to one node (rules/reduction.h).
//
// Each tree once. Only reductions that pass the acceptance rule are taken
// (rules/reduction.h states it, and why it holds): exactly one sequence of
// accepted reductions makes each tree, and every accepted sequence goes on
// to complete trees, so the enumeration needs no store.
//
// Scores as the search goes. Fitch's step joins the state sets of two nodes;
// a column where they share no base costs one change. A reduction's cost is
// known when it is made and a partial history's score only grows.
//
// Pruning that keeps every tie. A partial history is dropped only when its
// score plus a lower bound on what is left is strictly greater than the best
// score met so far plus the margin. The bound, per column: the fewest bases
// that meet every remaining node's set, minus one (Fitch on any tree over
// those sets uses at least that many changes).
#ifndef BRENVIK_ENGINES_EXACT_EXACT_H
#define BRENVIK_ENGINES_EXACT_EXACT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rules/limits.h"
#include "rules/reduction.h"
#include "tree/search/fitch.h"

namespace brenvik {

enum class ExactMode {
  Prune,      // branch and bound: the best trees and those within keepWithin
  Enumerate,  // every tree is scored, none is pruned (the same trees are kept)
};

struct ExactSettings {
  const char *const *rows = nullptr;  // nrows rows of at least ncols of A C G T -
  int nrows = 0;                      // 1 to kMaxExactRows
  int ncols = 0;                      // 0 or more
  ExactMode mode = ExactMode::Prune;
  int keepWithin = 0;  // also keep every tree whose score is at most best + keepWithin
  int threads = 1;     // threads of one search (1 or more)
  // When set and true, the search stops soon and reports finished = false.
  const std::atomic<bool> *stop = nullptr;
  // Called now and then (at most about five times a second, from one thread at
  // a time) with the partial histories explored so far and the best score
  // met so far (-1 before the first complete tree).
  std::function<void(long long explored, int best)> progress;
  // A score that some tree is known to reach (for a bootstrap replicate: the
  // score of the alignment's best tree on it), or -1. Trees with a score of at
  // most initialBound + keepWithin are never lost because of it; if it was
  // lower than the best tree, the search runs again without it.
  int initialBound = -1;
  FitchPath path = FitchPath::Automatic;  // kernel: AVX2 when available
};

// One tree kept by the search, in the tree record's slot convention: 2n-1
// slots, internal slots 0..n-2 numbered in pre-order (root 0, first child's
// subtree first), the leaf at position p in slot n-1+p, the first child first
// on the chromosome.
struct ExactTree {
  int score = 0;
  std::vector<int> nodes;     // parent of each slot, -1 for the root
  std::vector<int> children;  // first and second child of each slot, in pairs; -1 for leaves
  std::string form;           // the parenthesised form (as saveTree writes it)
};

struct ExactResult {
  int best = -1;                 // lowest score (-1 when stopped before any tree)
  std::vector<ExactTree> trees;  // score <= best + keepWithin; by score, then form
  long long explored = 0;        // partial histories visited
  long long completeTrees = 0;   // complete trees whose score was computed
  bool finished = true;          // false when stopped: then nothing is known exact
  long long handedOver = 0;      // units that busy threads gave to idle ones
};

// Searches the alignment. Throws std::invalid_argument for settings out of
// range and for a character other than A C G T - (naming its row and column,
// counted from 1). The trees kept and the best score do not depend on the
// thread count; the explored counts of a pruned search may.
ExactResult exactSearch(const ExactSettings &settings);

// ---------------------------------------------------------------------------
// Units: pieces of one search for spreading it over threads or processes.
// ---------------------------------------------------------------------------

// Reduction (rules/reduction.h): the block of 2*half adjacent nodes at
// `position`.

// A partial history: accepted reductions from the observed copies. The unit
// stands for every tree whose history begins with them.
struct ExactUnit {
  std::vector<Reduction> reductions;
  bool operator==(const ExactUnit &) const = default;
};

// A complete history and its score.
struct ScoredHistory {
  int score = 0;
  std::vector<Reduction> reductions;  // n-1 reductions at most
};

struct UnitResult {
  std::vector<ScoredHistory> kept;  // trees of the unit within the bound it ended with
  int best = -1;                    // lowest score among them (-1: none)
  long long explored = 0;
  long long completeTrees = 0;
  bool finished = true;
};

// The bytes of a unit: one byte of count, then the bytes of each reduction
// (rules/reduction.h: two each).
std::vector<std::uint8_t> serializeUnit(const ExactUnit &unit);
// Reads a unit for an alignment of nrows rows; throws std::invalid_argument if
// the bytes are not a unit or its reductions are not an accepted history.
ExactUnit parseUnit(const std::uint8_t *bytes, std::size_t size, int nrows);

// Splits the search into at least `atLeast` units (fewer only when the whole
// search has fewer complete histories), in a deterministic order: histories
// are extended level by level, each by its accepted reductions from the most
// promising (cost plus the bound of what is left) to the least, then the
// units are ordered (stably) by their score plus that bound. Together they
// stand for every tree once.
std::vector<ExactUnit> expandUnits(const ExactSettings &settings, std::size_t atLeast);

// Searches every tree of one unit on one thread. `bound` is a score known to
// be reached (or -1); `shared`, if set, is a bound shared with other searches:
// it is read as the search goes and lowered when a better tree is met. No tree
// with a score of at most min(bound, shared) + keepWithin is lost.
UnitResult searchUnit(const ExactSettings &settings, const ExactUnit &unit, int bound,
                      std::atomic<int> *shared);

// The whole search from its units' results: the kept trees of every unit,
// those within keepWithin of the best, as trees, in order.
ExactResult mergeUnits(const ExactSettings &settings, std::vector<UnitResult> results);

// The tree that a complete history makes, in the slot convention of
// ExactTree (score left 0, form filled).
ExactTree treeOfHistory(int nrows, const std::vector<Reduction> &reductions);

// The state a unit's reductions lead to: its score (the columns that cost the
// same in every tree counted in full), the lower bound of what is left, and
// its node count (for the tests of the bound's admissibility).
struct UnitState {
  int score = 0;
  int lowerBound = 0;
  int nodes = 0;
};
UnitState unitState(const ExactSettings &settings, const ExactUnit &unit);

}  // namespace brenvik

#endif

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
// those sets uses at least that many changes); plus, for each pair of
// columns of pairs fixed when the search starts, the independent cycles of
// the graph of base combinations that its nodes of one base show (no tree
// has both at their own bound then: worker.cpp proves it). A partial history
// is also dropped when one met before, the same but for the node made last,
// scores less by more than the margin plus the columns where that node holds
// bases the other's lacks: every tree below it then scores more than some
// tree plus the margin (state_table.h proves it).
//
// A proven lower bound at every moment. A partial history's figure (its
// score plus the bound of what is left, and never below its ancestors'
// figures) is at most the score of every tree below it. Every tree is kept,
// pruned (its score passes a score some tree reaches), or below work not yet
// done; so the lowest figure of the work left, or the best tree met when
// lower, is at most the optimum. The search is split into many units ordered
// by figure, and each thread's depth-first loop tries its candidates by
// figure, so this bound rises as the work goes; it is reported as the search
// goes and returned when a search is cut short (at its deadline or stop
// flag) with the best trees met so far.
//
// Taking a search up again. The split into units depends on the alignment
// alone (splitUnits); a checkpoint says which units are searched to their
// end (and, when the search was cut short, what was left of the units under
// way) and holds the trees kept, and a search given it searches only the
// rest and ends with the trees of a search never cut short.
#ifndef BRENVIK_ENGINES_EXACT_EXACT_H
#define BRENVIK_ENGINES_EXACT_EXACT_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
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

struct ExactCheckpoint;
namespace exact {
struct Problem;
}  // namespace exact

struct ExactSettings {
  const char *const *rows = nullptr;  // nrows rows of at least ncols of A C G T -
  int nrows = 0;                      // 1 to kMaxExactRows
  int ncols = 0;                      // 0 or more
  ExactMode mode = ExactMode::Prune;
  int keepWithin = 0;  // also keep every tree whose score is at most best + keepWithin
  // The trees returned, at most, of the best score and of those above it
  // (each list the first in its order); the others are counted (ExactResult)
  // and never stored, so memory stays bounded however many trees tie. 0: no
  // cap.
  long long maxTrees = 0;
  int threads = 1;  // threads of one search (1 or more)
  // The units the search is split into, at least (fewer only when the
  // search has fewer histories); 0: splitUnits(nrows). A checkpoint is taken
  // up only by a search of the same split.
  std::size_t units = 0;
  // When set and true, the search stops soon and returns what it has (as at
  // the deadline).
  const std::atomic<bool> *stop = nullptr;
  // At this time the search stops soon and returns the best trees met so
  // far, finished = false, with its proven lower bound. max(): none.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // Called now and then (at most about five times a second, and when a
  // better tree is met; from one thread at a time) with the partial
  // histories explored so far, the best score met so far (-1 before the
  // first complete tree) and the proven lower bound (no tree scores below
  // it; at most best when there is one).
  std::function<void(long long explored, int best, int lowerBound)> progress;
  // A score that some tree is known to reach (for a bootstrap replicate: the
  // score of the alignment's best tree on it), or -1. Trees with a score of at
  // most initialBound + keepWithin are never lost because of it; if it was
  // lower than the best tree, the search runs again without it.
  int initialBound = -1;
  // When pruning: before the search pruned at the best score known, passes
  // pruned at rising limits below it, each of which proves that no tree
  // scores at or below its limit (search.cpp, deepen). A search cut short
  // then gives a lower bound near its best score, not near its start's
  // figure. The trees and counts are those of a search without them; the
  // explored counts hold the passes too.
  bool deepen = false;
  FitchPath path = FitchPath::Automatic;  // kernel: AVX2 when available
  // Called about every checkpointEvery with the search's state, and once
  // more when the search is cut short (from one thread at a time).
  std::function<void(const ExactCheckpoint &)> checkpoint;
  std::chrono::milliseconds checkpointEvery{60000};
  // When set, the search takes up this checkpoint of an earlier search of
  // the same rows and settings: it searches only the units not done there.
  // A checkpoint that does not fit (a done unit that is not one of this
  // search's units, a tree whose score on these rows differs) is refused
  // with std::invalid_argument.
  const ExactCheckpoint *resumeFrom = nullptr;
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

// What a search counts of the trees it meets, kept or not: how many of each
// score, and the clades of those of the lowest score. Each tree a search
// meets is counted once (trees handed in from outside, a start tree or a
// checkpoint's, are not counted).
struct TreeCounts {
  std::map<int, long long> byScore;  // complete trees met of each score
  // The score whose trees' clades are counted: the lowest met (-1: none).
  int tallied = -1;
  // Clade mask (bit r: row r is below the node) -> trees of score `tallied`
  // with a node (other than the root) over exactly those rows.
  std::map<std::uint64_t, long long> clades;
  // The rows below the root's first child -> trees of score `tallied`.
  std::map<std::uint64_t, long long> roots;

  // Adds another search's counts (of other trees).
  void add(const TreeCounts &other);
  // Forgets the trees scoring above `limit`.
  void dropAbove(int limit);
  bool operator==(const TreeCounts &) const = default;
};

struct ExactResult {
  int best = -1;  // lowest score met (-1 when stopped before any tree)
  // score <= best + keepWithin; by score, then form. With maxTrees, the
  // first maxTrees of the best score and the first maxTrees above it.
  std::vector<ExactTree> trees;
  long long bestTrees = 0;  // the trees of the best score: trees[] holds them all unless cut
  long long nearTrees = 0;  // the trees above it within keepWithin, all counted
  // Of the bestTrees trees (when bestTrees is exact: a finished search), the
  // count holding each clade and each place of the root, as TreeCounts.
  std::map<std::uint64_t, long long> clades, roots;
  long long explored = 0;       // partial histories visited (with those of a checkpoint taken up)
  long long completeTrees = 0;  // complete trees whose score was computed
  // False when cut short (deadline or stop): `best` and `trees` are then the
  // best met so far, and only lowerBound is proven.
  bool finished = true;
  // No tree scores below it: equal to best when finished.
  int lowerBound = -1;
  long long handedOver = 0;  // units that busy threads gave to idle ones
};

// A checkpoint given to take up that is not one of this search: what() says
// what does not fit.
class CheckpointMismatch : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Searches the alignment. Throws std::invalid_argument for settings out of
// range and for a character other than A C G T - (naming its row and column,
// counted from 1), CheckpointMismatch for a checkpoint that does not fit.
// The trees kept and the best score do not depend on the thread count; the
// explored counts of a pruned search may.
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
  // What is known of it: no tree below it scores less (its score plus the
  // bound of what is left, at least its ancestors' figures; 0 when unknown,
  // as for a unit read from bytes).
  int figure = 0;
  bool operator==(const ExactUnit &) const = default;
};

// A complete history and its score.
struct ScoredHistory {
  int score = 0;
  std::vector<Reduction> reductions;  // n-1 reductions at most
  std::string form;                   // its tree's parenthesised form once worked out, or empty
};

struct UnitResult {
  // Trees of the unit within the bound it ended with; with maxTrees, those
  // that capped lists can still need (keptOfCap).
  std::vector<ScoredHistory> kept;
  TreeCounts counts;  // every tree of the unit met within that bound
  int best = -1;      // lowest score among them (-1: none)
  long long explored = 0;
  long long completeTrees = 0;
  bool finished = true;
  // When not finished: no tree of the part left unsearched scores below it.
  int lowerBound = 0;
};

// The state of a search, to take it up again (resumeFrom). The units of its
// split not done are searched again whole, but for those a search cut short
// had begun: of these, only the parts in `left`.
struct ExactCheckpoint {
  std::vector<ExactUnit> done;  // units of the split searched to their end
  // When the search was cut short: what it had left of the units it had
  // begun (each part below one unit of the split).
  std::vector<ExactUnit> left;
  std::vector<ScoredHistory> kept;  // trees met, within keepWithin of best; by score
  int best = -1;                    // lowest score among them (-1: none)
  int lowerBound = 0;               // no tree scores below it
  long long explored = 0;           // partial histories explored up to now
};

// The bytes of a unit: one byte of count, then the bytes of each reduction
// (rules/reduction.h: two each).
std::vector<std::uint8_t> serializeUnit(const ExactUnit &unit);
// Reads a unit for an alignment of nrows rows; throws std::invalid_argument if
// the bytes are not a unit or its reductions are not an accepted history.
ExactUnit parseUnit(const std::uint8_t *bytes, std::size_t size, int nrows);

// Splits the search into at least `atLeast` units (fewer only when the whole
// search has fewer complete histories), in a deterministic order, each with
// its figure: the unit of lowest figure is extended by its accepted
// reductions until there are enough (best first, ties in the order they
// were made), then the units are ordered (stably) by figure. Together they
// stand for every tree once.
std::vector<ExactUnit> expandUnits(const ExactSettings &settings, std::size_t atLeast);

// The units exactSearch splits a search of nrows rows into, whatever its
// thread count, so that a checkpoint's units are those of a later search
// (more rows: longer searches, finer units).
std::size_t splitUnits(int nrows);

// Searches every tree of one unit on one thread. `bound` is a score known to
// be reached (or -1); `shared`, if set, is a bound shared with other searches:
// it is read as the search goes and lowered when a better tree is met. No tree
// with a score of at most min(bound, shared) + keepWithin is lost.
UnitResult searchUnit(const ExactSettings &settings, const ExactUnit &unit, int bound,
                      std::atomic<int> *shared);

// The units of one search searched one after another (searchUnit), the
// problem (the settings checked, the alignment packed, the column pairs of
// the bound chosen) made once: a worker of many units pays for it once, not
// per unit (about 20 ms at 20 to 28 rows of 2,000 columns). It holds the
// packed alignment alone between searches. The rows of `settings` must
// outlive it; its stop flag, when set and true, stops the search under way.
class UnitSearcher {
 public:
  // Throws std::invalid_argument for settings the search refuses.
  explicit UnitSearcher(const ExactSettings &settings);
  ~UnitSearcher();
  UnitSearcher(const UnitSearcher &) = delete;
  UnitSearcher &operator=(const UnitSearcher &) = delete;

  // As searchUnit.
  UnitResult search(const ExactUnit &unit, int bound, std::atomic<int> *shared) const;

 private:
  ExactSettings settings_;
  std::unique_ptr<const exact::Problem> problem_;
};

// The whole search from its units' results: the kept trees of every unit,
// those within keepWithin of the best, as trees, in order.
ExactResult mergeUnits(const ExactSettings &settings, std::vector<UnitResult> results);

// Leaves of `kept` (trees of nrows rows) what lists capped at `cap` trees
// can still need, whatever the best score turns out to be: of its lowest
// score the first cap by form, of the scores above it the first cap by
// score then form; each tree once. Works out the forms it lacks. cap 0:
// every tree, each once.
void keptOfCap(std::vector<ScoredHistory> &kept, long long cap, int nrows);

// The parenthesised form of the tree a complete history makes (as
// treeOfHistory's form).
std::string formOfHistory(int nrows, const std::vector<Reduction> &reductions);
// The same written into `out`, with `scratch` for the work: once their
// capacities have grown, no allocation (what a search does per tree).
void writeFormOfHistory(int nrows, std::span<const Reduction> reductions, std::string &out,
                        std::vector<int> &scratch);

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

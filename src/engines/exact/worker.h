// The depth-first search of one thread: every tree below a unit, scored as
// its history grows, under branch and bound. Internal to the exact search.
//
// The state of every depth of the current history lives in buffers sized
// once. Node ids: the leaf at position p is p, the internal node in stack
// slot j is n + j. A history that has made j internal nodes puts the next
// ones in slots j, j+1, ...: every node of the current state stays where it
// was made while the search is below it. A node's identity, for the table of
// states met: a leaf's is its position, an internal node's n plus the serial
// it was made with (1, 2, ... in the order the search makes nodes, so never
// the same for two nodes of one search).
#ifndef BRENVIK_ENGINES_EXACT_WORKER_H
#define BRENVIK_ENGINES_EXACT_WORKER_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engines/exact/coordination.h"
#include "engines/exact/exact.h"
#include "engines/exact/problem.h"
#include "engines/exact/run_tables.h"
#include "engines/exact/state_table.h"
#include "engines/planes/packed_alignment.h"
#include "rules/limits.h"
#include "rules/reduction.h"

namespace brenvik::exact {

// One accepted reduction of a depth, with what the search orders it by.
class Candidate {
 public:
  Candidate() = default;
  // `lb` is 0 when the bound was not computed.
  Candidate(Reduction r, int cost, int lb)
      : key_(static_cast<std::uint64_t>(cost + lb) << 16 | static_cast<std::uint64_t>(r.half) << 8 |
             r.position),
        cost_(cost),
        lb_(lb) {}

  Reduction reduction() const {
    return Reduction{static_cast<std::uint8_t>(key_ & 0xff),
                     static_cast<std::uint8_t>((key_ >> 8) & 0xff)};
  }
  // Its changes plus the bound of what is left after it.
  int figure() const { return static_cast<int>(key_ >> 16); }
  int cost() const { return cost_; }  // the reduction's changes
  int lb() const { return lb_; }      // the bound of what is left after it
  // By figure, then half-length, then position.
  bool operator<(const Candidate &other) const { return key_ < other.key_; }

 private:
  std::uint64_t key_ = 0;  // figure << 16 | half << 8 | position: the order in one word
  int cost_ = 0;
  int lb_ = 0;
};

// One thread's search of units: the state of every depth of the current
// history, the trees kept, and what it shares with the other threads.
class Worker {
 public:
  // `coordination` is null for a search that shares nothing (no hand-over,
  // no reports, no stop); `thread` is this worker's number in it.
  Worker(const Problem &problem, Coordination *coordination, int thread = 0);

  // Searches every tree below the unit (until the coordination asks it to
  // stop: then the result is not finished and carries its lower bound).
  UnitResult run(const ExactUnit &unit, int bound, std::atomic<int> *shared);

  // A search of pieces one after another: begin, then searchFrom per piece
  // (taking its kept trees with takeKept), then finish. `bound` is a score
  // some tree reaches, or -1; `shared`, if set, a bound shared with other
  // searches.
  void begin(int bound, std::atomic<int> *shared);
  // Searches every tree below the piece; false when asked to stop before
  // the end (leftBound then bounds the part left).
  bool searchFrom(const ExactUnit &unit, const Piece *piece = nullptr);
  // The trees kept since the last call, within the limit.
  std::vector<ScoredHistory> takeKept();
  // After a search cut short: no tree of the part of its piece left
  // unsearched scores below it (with the constant); that part, as units
  // with their figures.
  int leftBound() const { return left_ + pr_.constant; }
  std::vector<ExactUnit> takeLeft() { return std::exchange(leftParts_, {}); }
  // The counts of every piece, and the trees kept not taken.
  UnitResult finish();

  // The score and remaining bound of the unit's state.
  UnitState state(const ExactUnit &unit);

  // An accepted reduction of a state with its cost.
  struct Extension {
    Reduction reduction;
    int cost;  // its changes
    int lb;    // the bound of what is left after it
  };
  // The accepted reductions of the unit's state, by cost plus the bound of
  // what is left (ties by half-length, then position).
  std::vector<Extension> extensions(const ExactUnit &unit);

  // One tree made by always taking the cheapest reduction, with its score
  // (with the constant): a bound that some tree reaches.
  ScoredHistory greedyHistory();

 private:
  // The scalars of one depth of the current history.
  struct Level {
    int nodes = 0;  // nodes of the state
    int score = 0;  // changes of the reductions so far (informative columns)
    int next = 0;   // the place of the depth's candidate loop
    int end = 0;    // the loop's end (donate shortens it)
  };

  // Whether candidates are costed, and so ordered.
  enum class Order {
    None,         // not costed: in the order of the scan
    CostAndBound  // by their cost plus the bound of what is left after them
  };

  Level &level(int d) { return levels_[static_cast<std::size_t>(d)]; }
  // The node ids and the made-steps of depth d's nodes, in chromosome order.
  int *idsAt(int d) { return nodeIds_.data() + static_cast<std::size_t>(d) * nodeStride_; }
  int *madeAt(int d) { return made_.data() + static_cast<std::size_t>(d) * nodeStride_; }
  std::span<const int> made(int d) { return {madeAt(d), static_cast<std::size_t>(level(d).nodes)}; }
  // Depth d's candidates, as candidates() left them.
  Candidate *candidatesAt(int d) { return cands_.data() + static_cast<std::size_t>(d) * candCap_; }
  // The reduction taken from depth d.
  Reduction &step(int d) { return path_[static_cast<std::size_t>(d)]; }
  // The first `length` reductions of the current history.
  std::vector<Reduction> history(int length) const {
    return std::vector<Reduction>(path_.begin(), path_.begin() + length);
  }
  const std::uint64_t *setOf(int id) const {
    const std::uint64_t *base = id < n_ ? pr_.leaves.data() : store_.data();
    const int at = id < n_ ? id : id - n_;
    return base + static_cast<std::size_t>(at) * pr_.nodeWords;
  }
  int &pairCost(int a, int b) { return pairs_[static_cast<std::size_t>(a) * ids_ + b]; }

  // The best score known to this search: its own, the one it was given, the
  // shared one (scores without the constant, as inside the search).
  int bestKnown() const {
    int b = std::min(best_, initial_);
    if (shared_ != nullptr) {
      const int v = shared_->load(std::memory_order_relaxed);
      if (v < kNoBound) b = std::min(b, v - pr_.constant);
    }
    return b;
  }
  // Scores above this are not kept.
  int keepLimit() const {
    return static_cast<int>(
        std::min<long long>(kNoBound, static_cast<long long>(bestKnown()) + pr_.keepWithin));
  }
  // Partial histories whose score plus bound pass this are pruned.
  int pruneLimit() const { return pr_.prune ? keepLimit() : kNoBound; }

  // Depth 0 set to the observed copies, then the unit's reductions applied;
  // returns the depth reached. Throws std::invalid_argument for a reduction
  // that does not fit or is not accepted.
  int replay(const ExactUnit &unit);
  // Depth d+1 from depth d by the reduction, its new sets computed.
  void apply(int d, Reduction r);

  // The lower bound of what is left after depth d (stops counting past
  // `limit`): the per-column bound plus the pair term.
  int boundOf(int d, int limit);
  // The pair term alone of depth d, its sets gathered (stops counting past
  // `limit`); 0 when no pair of columns is in conflict over the leaves.
  int pairTerm(int d, int limit);
  // nodePtrs_ set to the sets of depth d's nodes.
  void gatherSets(int d);
  // The pair costs of every two nodes of depth d; of the nodes made at depth
  // d with the others (the rest were set when the later of the two was made).
  void allPairs(int d);
  void newPairs(int d);
  void setPair(int a, int b);

  // Fills depth d's candidates with its accepted reductions and returns
  // their count: those whose cost (with CostAndBound: cost plus the bound of
  // their result) passes `limit` left out, sorted by that figure unless
  // `order` is None. The costs come from the pair costs.
  // With `inherit`, depth d's parent is depth d - 1 of the same descent, and
  // the steps it refused are refused again without being bounded.
  int candidates(int d, int limit, Order order, bool inherit = false);
  // Depth d's refused steps: bit k of word p is the block (p, k).
  std::uint64_t *refusedAt(int d) {
    return refused_.data() + static_cast<std::size_t>(d) * nodeStride_;
  }
  // Whether a parent whose refused steps are `parent` and whose step taken
  // was `taken` refused the block (p, k) of its child: a block that lies
  // wholly left or right of the step's.
  static bool refusedByParent(const std::uint64_t *parent, Reduction taken, int p, int k);
  // The changes of the block (p, k) of the nodes `ids`, from the pair costs.
  int blockCost(const int *ids, int p, int k);
  // The bound of what is left after the block (p, k) of `cost` changes,
  // from the accumulators that candidates() keeps; some value above
  // limit - cost once cost plus it must pass `limit`.
  int blockBound(int d, int p, int k, int cost, int limit);
  // The pair term of what is left after the block (p, k) of depth d, the
  // block's halves as blockBound last set them; the depth's runs of the pair
  // term, when not yet made, are made for prefixes up to lastPrefix and
  // suffixes from firstSuffix.
  int blockPairTerm(int d, int p, int k, int limit, int lastPrefix, int firstSuffix);
  // Bounds the first `count` candidates of depth d (their costs set) and
  // keeps, in their order, those whose figure is within the limit; returns
  // how many. Every block bounded starts at lastStart or before and ends at
  // firstEnd or after.
  int boundCandidates(int d, int count, int limit, int lastStart, int firstEnd);

  // Whether the state at depth d is dominated by one met before
  // (state_table.h), for states of many nodes whose last reduction joined
  // one pair of nodes into a node of four copies or more.
  bool dominated(int d);
  // Searches every tree below depth d; `lb`, when not negative, is the bound
  // of what is left, already known, and `pairsReady` says whether the pair
  // costs of depth d are set.
  void visit(int d, bool pairsReady, int lb);
  // The last steps of visit: both trees over three nodes, the tree
  // ((0,2),(1,3)) over four.
  void lastOfThree(int d);
  void lastOfFour(int d);
  // Keeps the complete history of `length` reductions when its score is
  // within the limit.
  void record(int length, int score);
  // Counts the complete history of `length` reductions (TreeCounts).
  void count(int length, int score);
  // Drops the kept histories and counts above the limit, and the kept ones
  // past the cap.
  void filterKept();
  // Adds the counts so far to result_'s.
  void flushCounts();
  // With a cap: whether the complete history of `length` reductions and this
  // score (with the constant) may still be among the first trees of a capped
  // list (its form then in form_); past the last kept of a full list it
  // never will.
  bool mayEnterCap(int length, int score);
  // The last tree of each full list, after keptOfCap.
  void noteCapEdges();

  // Now and then during visit, at the top of depth d: the hungry threads,
  // the stop flag and the deadline, the explored count, the frontier, the
  // progress report and the checkpoint.
  void poll(int d);
  // Hands the untried reductions of the shallowest depth that has some to
  // the waiting threads, as units with their figures.
  void donate();
  // The lowest figure of the work left of the piece while at the top of
  // depth d: the untried candidates of each depth above and the state at d,
  // each at least the figure of the states above it (the bound is not
  // always consistent; a figure holds for everything below). With `parts`,
  // that work is also put there as units with their figures (those past the
  // prune limit left out).
  int frontier(int d, std::vector<ExactUnit> *parts = nullptr);
  // Adds explored_ to the result and the coordination.
  void flushExplored();

  const Problem &pr_;
  Coordination *coord_;
  int thread_;
  int n_;
  int ids_;                                      // node ids: 2n-1
  std::size_t nodeStride_;                       // nodes of one depth at most: n
  std::size_t candCap_;                          // candidates of one depth at most
  planes::AlignedWords store_;                   // the sets of the internal nodes, by stack slot
  std::vector<std::uint64_t> identityOf_;        // each node's identity, by node id
  std::vector<int> copiesOf_;                    // the copies below each node, by node id
  std::uint64_t nextSerial_ = 1;                 // of the next internal node made
  StateTable states_;                            // the states met (dominated)
  std::vector<std::uint64_t> identities_;        // dominated's: those of one state's nodes
  std::vector<int> pairs_;                       // pair costs by node ids
  std::vector<int> nodeIds_, made_;              // n per depth
  std::vector<Level> levels_;                    // one per depth
  std::vector<Candidate> cands_;                 // candCap_ per depth
  std::vector<std::uint64_t> refused_;           // n per depth: refusedAt
  std::vector<int> firstLatest_;                 // firstLatestPositions of the depth being costed
  std::vector<Reduction> path_;                  // the reduction taken from each depth
  std::vector<const std::uint64_t *> nodePtrs_;  // the sets of one depth's nodes
  int startDepth_ = 0;                           // depth of the unit being searched
  int depth_ = 0;                 // depth of the loop running (below startDepth_: none)
  int floor_ = 0;                 // the unit's figure, without the constant
  const Piece *piece_ = nullptr;  // the piece being searched, when given one
  // The accumulators of the runs of each depth's nodes that the candidates'
  // bounds read: the pair term's made when a depth first needs them.
  RunTables hits_, seen_;
  // The per-column bound of the depth being costed, from each block on.
  std::vector<int> floorsFrom_;
  std::vector<const std::uint64_t *> firsts_, seconds_;  // the halves of one block

  // Scores inside the search leave out the constant columns.
  UnitResult result_;
  long long explored_ = 0;              // not yet added to result_ and the coordination
  int best_ = kNoBound;                 // the best score met
  int initial_ = kNoBound;              // the bound given to begin
  std::atomic<int> *shared_ = nullptr;  // the bound shared with other searches, or null
  bool stopped_ = false;                // asked to stop: the result is not finished
  int left_ = kNoBound;                 // when stopped: the frontier then (without the constant)
  std::vector<ExactUnit> leftParts_;    // when stopped: the work then left of the piece
  std::size_t filterAt_ = 1024;         // kept histories that trigger filterKept
  // The counts of the trees met (scores without the constant), kept apart
  // from result_ while the search goes: a hash map is cheaper per tree.
  std::map<int, long long> byScore_;
  int tallied_ = kNoBound;  // the lowest score met: the one whose clades are counted
  std::unordered_map<std::uint64_t, long long> clades_, roots_;
  std::vector<std::uint64_t> cladeRows_;  // count's rows below each node, n
  // With a cap: the kept list's lowest score, and the last tree of its
  // lowest score's part and of the part above, when those are full.
  int capLowest_ = kNoBound;
  bool lowestFull_ = false, aboveFull_ = false;
  std::string lowestLast_, aboveLast_;
  int aboveLastScore_ = 0;
  std::string form_;              // the form of the tree being recorded
  std::vector<int> formScratch_;  // writeFormOfHistory's
};

}  // namespace brenvik::exact

#endif

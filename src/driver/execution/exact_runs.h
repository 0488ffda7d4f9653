// Exact searches (engines/exact/exact.h) of the alignment and its replicates in this
// process. The alignment goes first, alone, with every thread inside its one
// search; then the replicates, one thread each, handed out in order, and when
// fewer are left than threads, each of the last ones gets several. Each
// replicate's search starts from a known score: that of the alignment's first
// best tree on the replicate's rows, which prunes from the first history on
// and never loses a best tree. Results depend on the rows alone.
//
// A deadline (the run's time limit) cuts searches short: the alignment's
// search stops there with its best trees so far, unproven, with its proven
// lower bound; the replicates share what time is left after it (see
// searchReplicatesExactly).
#ifndef BRENVIK_DRIVER_EXECUTION_EXACT_RUNS_H
#define BRENVIK_DRIVER_EXECUTION_EXACT_RUNS_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "driver/replicate.h"
#include "engines/exact/exact.h"
#include "engines/heuristic/heuristic.h"

namespace brenvik::driver {

struct ExactRunSettings {
  int threads = 1;         // threads of this process, 1 or more
  int keepWithin = 0;      // the alignment's search keeps its trees within this of the best
  long long maxTrees = 0;  // the trees kept of each list at most (0: no cap)
  const std::atomic<bool> *stop = nullptr;  // when set and true, searches stop soon
  // When the searches must end (max(): never).
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // The alignment's search reports here now and then (from one thread at a
  // time): partial histories explored, best score so far (-1: none yet), the
  // proven lower bound.
  std::function<void(long long explored, int best, int lowerBound)> progress;
  // The alignment's search: its checkpoints (about every checkpointEvery,
  // and when it is cut short), and the checkpoint of an earlier run that it
  // takes up (null: none).
  std::function<void(const ExactCheckpoint &)> checkpoint;
  std::chrono::milliseconds checkpointEvery{60000};
  const ExactCheckpoint *resumeFrom = nullptr;
};

// Searches the alignment (index kAlignmentIndex) on every thread. Its near
// trees are those above the best score and within keepWithin of it. A
// search cut short (deadline or stop flag) gives its best trees so far,
// unproven, with its proven lower bound. Throws std::invalid_argument for
// rows it cannot score, CheckpointMismatch for a checkpoint that is not of
// this search.
ReplicateResult searchAlignmentExactly(const Replicate &alignment, int ncols,
                                       const ExactRunSettings &settings);

// What the alignment's search starts from: on alignments of 14 rows or more,
// a short heuristic search under `settings` (its threads, stop and deadline),
// whose best score becomes the exact search's starting bound, so that what
// remains is the proof, and whose tree is the best so far of a search cut
// short before it meets one as good. Below 14 rows (the exact search is over
// before a heuristic would be), or stopped first: no trees.
HeuristicResult alignmentStart(const Replicate &alignment, int ncols,
                               const ExactRunSettings &settings);

// searchAlignmentExactly from a start already found (alignmentStart).
ReplicateResult searchAlignmentFrom(const Replicate &alignment, int ncols,
                                    const ExactRunSettings &settings, const HeuristicResult &start);

// An exact search as a result of search `index`: its best trees, and the
// trees above the best (those within keepWithin) as near trees; unproven,
// with its lower bound, when it was cut short.
ReplicateResult exactReplicateResult(int index, ExactResult &&found);

// The parsimony score of complete tree `tree` on `rows`.
int scoreOfTree(const TreeArrays &tree, const std::vector<std::string> &rows, int ncols);

// The deadline of a search started at `now` when `left` searches (it among
// them) are still to start on `threads` threads before `runDeadline`: an
// equal share of the time left to each round of searches still to come
// (time a search leaves unused goes to those after it). max() when the run
// has no deadline.
std::chrono::steady_clock::time_point shareOfTimeLeft(
    std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point runDeadline,
    std::size_t left, int threads);

// Searches `todo` (replicates of nrows rows), starting each from the score of
// `reference` (the alignment's first best tree) on its rows, each until its
// share of the time left (shareOfTimeLeft). A replicate cut short by its
// share gives its best trees so far, or `reference` when that scores lower
// on its rows (or nothing better was met), unproven with its lower bound.
// onResult gets every result, one call at a time. The stop flag drops the
// searches under way; the first failure or stop ends the handing out and is
// thrown again once every thread has stopped (a SearchStopped naming the
// first replicate left unfinished).
void searchReplicatesExactly(std::span<const Replicate> todo, int nrows, int ncols,
                             const TreeArrays &reference, const ExactRunSettings &settings,
                             const std::function<void(ReplicateResult &&)> &onResult);

}  // namespace brenvik::driver

#endif

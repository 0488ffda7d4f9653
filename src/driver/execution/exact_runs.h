// Exact searches (engines/exact/exact.h) of the alignment and its replicates in this
// process. The alignment goes first, alone, with every thread inside its one
// search; then the replicates, one thread each, handed out in order, and when
// fewer are left than threads, each of the last ones gets several. Each
// replicate's search starts from a known score: that of the alignment's first
// best tree on the replicate's rows, which prunes from the first history on
// and never loses a best tree. Results depend on the rows alone.
#ifndef BRENVIK_DRIVER_EXECUTION_EXACT_RUNS_H
#define BRENVIK_DRIVER_EXECUTION_EXACT_RUNS_H

#include <atomic>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "driver/replicate.h"
#include "engines/exact/exact.h"

namespace brenvik::driver {

struct ExactRunSettings {
  int threads = 1;     // threads of this process, 1 or more
  int keepWithin = 0;  // the alignment's search keeps its trees within this of the best
  const std::atomic<bool> *stop = nullptr;  // when set and true, searches stop soon
  // The alignment's search reports here now and then (from one thread at a
  // time): partial histories explored, best score so far (-1: none yet).
  std::function<void(long long explored, int best)> progress;
};

// Searches the alignment (index kAlignmentIndex) on every thread. Its near
// trees are those above the best score and within keepWithin of it. Throws
// SearchStopped when stopped, std::invalid_argument for rows it cannot score.
ReplicateResult searchAlignmentExactly(const Replicate &alignment, int ncols,
                                       const ExactRunSettings &settings);

// A finished exact search as a result of search `index`: its best trees,
// and the trees above the best (those within keepWithin) as near trees.
ReplicateResult exactReplicateResult(int index, ExactResult &&found);

// The parsimony score of complete tree `tree` on `rows`.
int scoreOfTree(const TreeArrays &tree, const std::vector<std::string> &rows, int ncols);

// Searches `todo` (replicates of nrows rows), starting each from the score of
// `reference` (the alignment's first best tree) on its rows. onResult gets
// every finished result, one call at a time. The first failure or stop ends
// the handing out; it is thrown again once every thread has stopped (a
// SearchStopped naming the first replicate left unfinished).
void searchReplicatesExactly(std::span<const Replicate> todo, int nrows, int ncols,
                             const TreeArrays &reference, const ExactRunSettings &settings,
                             const std::function<void(ReplicateResult &&)> &onResult);

}  // namespace brenvik::driver

#endif

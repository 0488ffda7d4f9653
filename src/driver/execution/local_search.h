// Searches of replicates in this process, on several threads.
//
// Every thread owns one SearchWorkspace (its tree stores, its start tree and
// its counter) and runs its own TreeSearch per replicate; nothing of the tree
// module's globals is touched, so any number of searches run side by side.
// A replicate's result depends on its rows alone, never on the thread that
// searched it or on the order in which results come back.
#ifndef BRENVIK_DRIVER_EXECUTION_LOCAL_SEARCH_H
#define BRENVIK_DRIVER_EXECUTION_LOCAL_SEARCH_H

#include <atomic>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/tree_records.h"
#include "tree.h"

namespace brenvik::driver {

// The tree stores and start tree of one thread, made once and reused for every
// replicate that the thread searches.
class SearchWorkspace {
 public:
  explicit SearchWorkspace(int nrows);
  ~SearchWorkspace();
  SearchWorkspace(const SearchWorkspace &) = delete;
  SearchWorkspace &operator=(const SearchWorkspace &) = delete;

  // Searches every duplication tree of `rep` (nrows rows of ncols characters
  // from A C G T -) and returns its lowest score with every tree of that
  // score, in best-tree list order. When `progress` is set the search writes
  // its own lines there ("arbre %d (numleaves=%d)", "p=%d"), its tree count
  // starting from 0 for every replicate. Throws std::invalid_argument for
  // rows of the wrong shape or with a character that cannot be scored, and
  // SearchStopped when `stop` was set before the search was through.
  ReplicateResult search(const Replicate &rep, int ncols, std::FILE *progress = nullptr,
                         const std::atomic<bool> *stop = nullptr);

 private:
  int nrows_;
  std::vector<suffixtree_ptr> stores_;  // by leaf count, 1..nrows; [0] unused
  TreePtr start_;
};

// A search ended early at its stop flag; its result is incomplete.
class SearchStopped : public std::runtime_error {
 public:
  SearchStopped() : std::runtime_error("the search was stopped") {}
};

// Searches `todo` on `threads` threads (at least 1). onResult gets every
// result, one call at a time (calls never overlap), from whichever thread
// finished it. When `verbose`, every search writes its progress lines to
// standard error, each line whole and led by the replicate's label, at a
// readable rate: every new best score, and the count of trees scored at most
// once a second and at the end. The first failure stops the handing out of
// further replicates and is thrown again here once every thread has
// stopped. When `stop` is set (by a signal), the searches under way end soon
// and no more start: the results handed on are all complete, and the call
// returns normally (the caller looks at the flag).
void searchInProcess(const std::vector<Replicate> &todo, int nrows, int ncols, int threads,
                     bool verbose, const std::function<void(ReplicateResult &&)> &onResult,
                     const std::atomic<bool> *stop = nullptr);

// The label that leads a replicate's progress lines: "alignment" for the
// index kAlignmentIndex, else "replicate N".
std::string replicateLabel(int index);

}  // namespace brenvik::driver

#endif

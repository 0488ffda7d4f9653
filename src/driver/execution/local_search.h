// Searches of replicates in this process, on several threads.
//
// Every thread owns one SearchWorkspace (tree/search/workspace.h: its tree stores
// and start tree) and searches its replicates with it; nothing of the tree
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
#include "tree/search/workspace.h"

namespace brenvik::driver {

// Searches `rep` (nrows rows of ncols characters from A C G T -) with a
// thread's workspace and returns its lowest score with every tree of that
// score, in best-tree list order. When `progress` is set the search writes its
// own lines there. Throws std::invalid_argument, naming the replicate, for
// rows of the wrong shape or with a character that cannot be scored, and
// SearchStopped when `stop` was set before the search was through.
ReplicateResult searchReplicate(SearchWorkspace &workspace, const Replicate &rep, int ncols,
                                std::FILE *progress = nullptr,
                                const std::atomic<bool> *stop = nullptr);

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

// What an exhaustive search of nrows rows will cost, for standard error
// before it starts: trees per search, time per search at about 1.5 million
// trees a second per core, the whole run of `searches` searches on `threads`
// threads, and the memory of the tree stores (each thread has its own). Empty
// below 13 rows, where it costs little.
std::string exhaustiveCostNotice(int nrows, int searches, int threads);

}  // namespace brenvik::driver

#endif

// The exact search over a PVM virtual machine: every search (the alignment,
// each replicate) is split into units (partial histories,
// engines/exact/exact.h) that brenvik_exact_worker workers search, and the
// units' results are merged into the search's result, the same trees as a
// search in this process.
//
// The alignment goes first. As in this process, its search starts from the
// score of a short heuristic search run here before the workers start
// (alignmentStart, exact_runs.h; 14 rows or more), and is split into about
// kUnitsPerWorker units per worker. From that score, passes pruned at rising
// limits below it come first (passes.h), each of the units within its limit
// farmed out whole, so that a search cut short has a bound near its best; then
// the alignment's own search; then the replicates, whose units share the
// machine, each search starting from the score of the alignment's first best
// tree on its rows (as in this process, exact_runs.h). Each worker holds up to
// two units (one searched, one queued) and is sent a search's rows before its
// first unit of it. A better score found by one worker reaches every worker
// holding a unit of that search (the bound message), so that pruning works
// across hosts.
//
// Nothing is lost with a worker or a host: a lost worker's unanswered units go
// to others, and a unit held past its deadline (settings.unitTimeout) is handed
// also to another worker; the first answer wins and later ones are dropped. The
// run gives up (std::runtime_error) when one unit has been lost with kMaxLosses
// workers in turn, when no worker can be started, or when a worker refuses a
// message (naming the worker and its words).
//
// Cut short. At the run's deadline (settings.deadline) every search not done
// gives its best trees so far, unproven, and the run ends: the alignment's from
// the units answered and the tree its search starts from (the heuristic's), its
// lower bound that of the passes ended, or the lowest figure of the units
// unanswered when higher (or the best score when lower); each replicate the
// alignment's first best tree or the tree its own search starts from, as a
// replicate cut short in this process. SIGINT and SIGTERM (session.h) drop the
// replicates under way: the alignment's search, when under way, gives its best
// so far as at the deadline, then SearchStopped is thrown. A signal while the
// heuristic start runs (settings.stop) does the same before any worker starts.
// There is no checkpoint over PVM: --resume searches the alignment again from
// the start.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_EXACT_FARM_H
#define BRENVIK_DRIVER_EXECUTION_PVM_EXACT_FARM_H

#include <cstddef>
#include <functional>
#include <vector>

#include "driver/execution/pvm/farm.h"
#include "driver/execution/search_backend.h"
#include "driver/replicate.h"

namespace brenvik::driver {

// Units of the alignment's search per worker place.
inline constexpr int kUnitsPerWorker = 12;

// Runs the searches of `jobs` on brenvik_exact_worker workers
// (settings.workerPath) and calls onResult once per search, in the calling
// thread, the alignment's first, with its result in the canonical order.
// `progress`, when set, is called after every answer. Starting and leaving
// the virtual machine, signals and failures are as for runOverPvm (farm.h).
void runExactOverPvm(const SearchJobs &jobs, const PvmSettings &settings,
                     const std::function<void(ReplicateResult &&)> &onResult,
                     const std::function<void(const SearchProgress &)> &progress,
                     PvmRunStats *stats = nullptr);

}  // namespace brenvik::driver

#endif

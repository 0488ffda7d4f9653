// The heuristic search behind the search backend (--search heuristic): good
// duplication trees of any alignment up to the row limit, fast, marked as not
// proven, each with the lower bound that no tree can score below.
#ifndef BRENVIK_DRIVER_EXECUTION_HEURISTIC_BACKEND_H
#define BRENVIK_DRIVER_EXECUTION_HEURISTIC_BACKEND_H

#include <memory>

#include "driver/execution/search_backend.h"
#include "engines/heuristic/heuristic.h"

namespace brenvik::driver {

// The heuristic search in this process, on the options' threads, seeded by
// the options' seed, ending by the options' time limit.
std::unique_ptr<SearchBackend> makeHeuristicBackend(const Options &options);

// A heuristic search's answer as a search's result: its trees in the
// canonical order, not proven, with `floor` (capped at the best score) as the
// proven lower bound.
ReplicateResult heuristicReplicateResult(int index, HeuristicResult &&found, int floor, int nrows);

}  // namespace brenvik::driver

#endif

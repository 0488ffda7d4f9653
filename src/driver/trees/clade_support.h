// Support of the rooted structure of a best tree over the replicates: each
// clade (the copies below one node) and the place of the root. Split support
// (split_support.h) is of unrooted splits; a duplication tree is rooted, and
// its root and events are read from its clades. Counted as splits are
// (split_shares.h): a replicate's k best trees share one vote, 1/k each.
#ifndef BRENVIK_DRIVER_TREES_CLADE_SUPPORT_H
#define BRENVIK_DRIVER_TREES_CLADE_SUPPORT_H

#include <cstdint>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/support_percent.h"

namespace brenvik::driver {

// One clade of the tree, of 2 to nrows-1 copies.
struct CladeSupport {
  std::uint64_t mask = 0;  // bit r: row r is below the node
  bool atRoot = false;     // one of the root's two children
  SupportPercent support;  // the replicates' trees that hold the clade
};

// One event of the reference tree's history that duplicates k >= 2 copies at
// once. Which copies a tree's events duplicate together does not depend on
// the history drawn (history.h): a tree's histories differ only in the order
// of their events. So "the tree holds the event" is sound: its history has
// an event whose duplicated copies have the same clades.
struct EventSupport {
  int number = 0;                     // the event's place in the history, from the root (1 ..)
  std::vector<std::uint64_t> copies;  // the clade of each copy duplicated, left to right
  SupportPercent support;             // the replicates' trees that hold the event
};

struct CladeReport {
  std::int64_t replicates = 0;  // the weight of the shares: replicates with trees
  // Each clade once, in pre-order of the tree (first child first).
  std::vector<CladeSupport> clades;
  // The root's place: the rows below its first child, and the share of the
  // replicates' trees whose root parts the rows the same way.
  std::uint64_t rootFirst = 0;
  SupportPercent rootSupport;
  // The events of two or more copies of its history, from the root down.
  std::vector<EventSupport> events;
};

// The support of the clades, the root and the multi-copy events of complete
// duplication tree `reference` (nrows leaves, 2 to 64) over the replicates'
// best trees (duplication trees too).
CladeReport cladeSupport(const TreeArrays &reference,
                         const std::vector<ReplicateResult> &replicates, int nrows);

}  // namespace brenvik::driver

#endif

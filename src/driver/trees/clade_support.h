// Support of the rooted structure of a best tree over the replicates: each
// clade (the copies below one node) and the place of the root. Split support
// (split_support.h) is of unrooted splits; a duplication tree is rooted, and
// its root and events are read from its clades. Counted as splits are
// (split_shares.h): a replicate's k best trees share one vote, 1/k each.
#ifndef BRENVIK_DRIVER_TREES_CLADE_SUPPORT_H
#define BRENVIK_DRIVER_TREES_CLADE_SUPPORT_H

#include <cstdint>
#include <optional>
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

struct CladeReport {
  std::int64_t replicates = 0;  // the weight of the shares: replicates with trees
  // Each clade once, in pre-order of the tree (first child first).
  std::vector<CladeSupport> clades;
  // The root's place: the rows below its first child, and the share of the
  // replicates' trees whose root parts the rows the same way.
  std::uint64_t rootFirst = 0;
  SupportPercent rootSupport;
};

// The support of the clades and the root of complete tree `reference`
// (nrows leaves, 2 to 64) over the replicates' best trees.
CladeReport cladeSupport(const TreeArrays &reference,
                         const std::vector<ReplicateResult> &replicates, int nrows);

// The report's supports by slot of `reference` (the tree it was made for,
// nrows leaves): each clade's at the slot above it, the root's place at the
// root (slot 0), none at the leaves; what the picture draws.
std::vector<std::optional<SupportPercent>> cladeSupportBySlot(const CladeReport &report,
                                                              const TreeArrays &reference,
                                                              int nrows);

}  // namespace brenvik::driver

#endif

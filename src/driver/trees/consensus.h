// Consensus trees: the majority-rule consensus of the replicates' best trees
// and the strict consensus of the alignment's tied best trees, both read
// from split shares (split_shares.h).
//
// The trees are taken as unrooted: a group is the set of sequences on the side
// of a split away from the first sequence (row 0), as in the support table,
// and a tree holds each of its splits once, even when both children of its
// root make the same split. Splits with a single sequence on one side belong
// to every tree and are no groups.
//
// Weights: in the majority-rule consensus each replicate weighs one, shared
// among its k best trees (1/k each), so a replicate with many tied trees
// counts no more than one with a single tree; a group enters when the trees
// holding it weigh more than half of the replicates, decided on the exact
// sums. The strict consensus keeps the groups of every tree. The groups of
// either are pairwise compatible, so they make one tree (written by
// consensusNewick, output/newick.h).
#ifndef BRENVIK_DRIVER_TREES_CONSENSUS_H
#define BRENVIK_DRIVER_TREES_CONSENSUS_H

#include <cstdint>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/split_shares.h"
#include "driver/trees/support_percent.h"

namespace brenvik::driver {

struct ConsensusGroup {
  std::uint64_t rows = 0;  // bit r set: sequence r is in the group (never row 0)
  SupportPercent support;  // the weight of the trees holding it, in percent of all
};

struct Consensus {
  int nrows = 0;  // sequences
  // Each group once, in pre-order of the consensus tree written from row 0's
  // side, the members of a node ordered by their first sequence.
  std::vector<ConsensusGroup> groups;
};

// The majority-rule consensus of the trees counted in `shares` (nrows leaves
// each): the groups held by more than half of the weight.
Consensus majorityRuleConsensus(const SplitShares &shares, int nrows);

// The strict consensus of `trees` (complete trees of nrows leaves), each
// weighing one: the groups that every tree holds. Throws
// std::invalid_argument when `trees` is empty.
Consensus strictConsensus(const std::vector<TreeArrays> &trees, int nrows);

}  // namespace brenvik::driver

#endif

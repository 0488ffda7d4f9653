// Consensus trees: the majority-rule consensus of the replicates' best trees
// and the strict consensus of the alignment's tied best trees.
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
// holding it weigh more than half of the replicates. The strict consensus
// keeps the groups of every tree. The groups of either are pairwise
// compatible, so they make one tree.
#ifndef BRENVIK_DRIVER_TREES_CONSENSUS_H
#define BRENVIK_DRIVER_TREES_CONSENSUS_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver/replicate.h"

namespace brenvik::driver {

struct ConsensusGroup {
  std::uint32_t rows = 0;  // bit r set: sequence r is in the group (never row 0)
  double count = 0;        // weight of the trees holding the group
  double percent = 0;      // count in percent of the total weight
};

struct Consensus {
  int nrows = 0;     // sequences
  double total = 0;  // weight of all trees: the replicates, or the trees
  // Each group once, in pre-order of the consensus tree written from row 0's
  // side, the members of a node ordered by their first sequence.
  std::vector<ConsensusGroup> groups;
};

// The majority-rule consensus of the replicates' best trees (nrows leaves
// each). Replicates without trees weigh nothing.
Consensus majorityRuleConsensus(const std::vector<ReplicateResult> &replicates, int nrows);

// The strict consensus of `trees` (complete trees of nrows leaves): the groups
// that every tree holds. Throws std::invalid_argument when `trees` is empty.
Consensus strictConsensus(const std::vector<TreeArrays> &trees, int nrows);

// Each group that `trees` hold with its count (1/k per tree): every split of
// the k trees of one replicate, in increasing order of `rows`.
std::vector<ConsensusGroup> groupCounts(const std::vector<TreeArrays> &trees, int nrows);

// The consensus in Newick, ';' and a line end included: an unrooted tree
// written from row 0's side (its top node holds row 0), leaves named
// names[r], the members of each node ordered by their first sequence. With
// supportLabels, each group carries its percent rounded to a whole number as
// its label.
std::string consensusNewick(const Consensus &consensus, const std::vector<std::string> &names,
                            bool supportLabels);

}  // namespace brenvik::driver

#endif

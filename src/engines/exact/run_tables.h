// The accumulators of the runs of a state's nodes that the candidates'
// bounds read: for each depth of the current history, those of every prefix
// (nodes 0..p-1) and every suffix (nodes q..m-1) of its state. Internal to
// the exact search's worker.
//
// Why a state makes only m of them. The state that the reduction (p, k) makes
// of its parent's m + k nodes keeps the parent's nodes 0..p-1 and p+2k.. as
// they are: its prefixes up to p are the parent's, and its suffixes from p+k
// are the parent's from p+2k. It makes its prefixes p+1..m and suffixes
// 0..p+k-1; the tables point at the accumulators where they lie, in the
// slab of the depth that made them. A depth's slab stays as it is while the
// search is below it, so the pointers hold. A state's tables hold only the
// runs that its candidates' bounds read (and the children's tables only
// those of their own): the prefixes up to the last block bounded and the
// suffixes from the first end of one.
//
// Memory: a slab of 2n accumulators per depth, n+1 depths; past a budget
// (many rows of many columns) one slab serves every depth, and each state
// makes all 2(m+1) of its own.
#ifndef BRENVIK_ENGINES_EXACT_RUN_TABLES_H
#define BRENVIK_ENGINES_EXACT_RUN_TABLES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engines/planes/kernels.h"
#include "engines/planes/packed_alignment.h"
#include "rules/reduction.h"

namespace brenvik::exact {

class RunTables {
 public:
  // The runs of the per-column bound's accumulators over `blocks` blocks,
  // and of the pair term's over `pairBlocks`, of states of up to n nodes.
  static RunTables ofHits(int n, int blocks, const planes::KernelTable &kernels) {
    return RunTables(n, blocks, planes::kHitWords, kernels.hitRun, ~0ULL);
  }
  static RunTables ofSeen(int n, int pairBlocks, const planes::KernelTable &kernels) {
    return RunTables(n, pairBlocks, planes::kSeenWords, kernels.pairRun, 0);
  }

  // Makes depth d's tables for its m nodes: prefixes 0..lastPrefix and
  // suffixes firstSuffix..m (lastPrefix, firstSuffix in 0..m). `from`, when
  // not null, is the reduction that made the state from depth d-1's, whose
  // tables then serve when they were made for that state and hold the
  // reduction's block (its start among their prefixes, its end among their
  // suffixes).
  void make(int d, const std::uint64_t *const *nodes, int m, const Reduction *from, int lastPrefix,
            int firstSuffix);
  // Whether depth d's tables were made for its current state.
  bool made(int d) const { return made_[static_cast<std::size_t>(d)] != 0; }
  // The state at depth d changed (a new one was made there): its tables, and
  // those of every depth below it, no longer hold.
  void forgetFrom(int d);

  // The accumulators of nodes 0..p-1 and of nodes q..m-1 of depth d's state.
  const std::uint64_t *prefix(int d, int p) const { return prefix_[at(d, p)]; }
  const std::uint64_t *suffix(int d, int q) const { return suffix_[at(d, q)]; }

 private:
  std::size_t at(int d, int position) const {
    return static_cast<std::size_t>(d) * positions_ + static_cast<std::size_t>(position);
  }
  std::uint64_t *slot(int d, int j) const;
  // Runs of `count` nodes from `first` (forwards, or backwards when `step`
  // is -1), each added to the accumulator before it (`from` for the first).
  void makeRun(const std::uint64_t *const *nodes, int first, int count, int step,
               const std::uint64_t *from, const std::uint64_t **out, int d, int &used);

  // Accumulators of `words` words for each of `blocks` blocks, made by
  // `run`; every word of the accumulators of no node is `noneWord` (the
  // per-column bound's: every column met by every set of bases, all ones;
  // the pair term's: no combination seen, zeros).
  RunTables(int n, int blocks, int words, planes::KernelTable::RunFunction run,
            std::uint64_t noneWord);

  int blocks_;
  planes::KernelTable::RunFunction run_;
  std::size_t positions_;      // n + 1: the positions of one depth's tables
  std::size_t stride_;         // words of one accumulator
  std::size_t slabSlots_;      // accumulators of one slab
  bool perDepth_;              // a slab per depth (else one for all, and no sharing)
  planes::AlignedWords none_;  // the accumulators of no node
  planes::AlignedWords slabs_;
  std::vector<const std::uint64_t *> prefix_, suffix_;  // per depth and position
  std::vector<int> lastPrefix_, firstSuffix_;           // per depth: the runs made
  std::vector<char> made_;                              // per depth
  std::vector<const std::uint64_t *> runNodes_;         // makeRun's
  std::vector<std::uint64_t *> runOut_;                 // makeRun's
};

}  // namespace brenvik::exact

#endif

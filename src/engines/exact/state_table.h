// The states a thread's search has met, for it to drop a state that another
// makes needless. Internal to the exact search's worker.
//
// Dominance. Let two states of m nodes hold the very same nodes, in the same
// places, but the one the last reduction made (at the same place in both):
// its set N in this state and N' in the other, their scores s and s'. Both
// are states of duplication histories, so any tree over the m nodes makes a
// duplication tree of either (worker.cpp: what is left). Label that tree as
// best for the other state: giving this state's node the same label costs at
// most one change more in each column where N holds a base that N' does not
// (KernelTable::notWithin), and nothing elsewhere, the other nodes being the
// same. So when s' + that count + the margin < s, every tree below this
// state scores more than some tree of the other state plus the margin, so
// more than the best plus the margin: none of them is kept, and the state is
// dropped. The strict test never drops a tie. Nothing is asked of the other
// state but that it is one: its trees are met or pruned on their own figures.
//
// The very same nodes: each node is known by an identity (worker.h: a leaf
// by its position, an internal node by the serial it was made with, never
// given twice in a search), and the identities are compared whole; a hash of
// them only chooses where a state is kept. Each place holds two states; the
// table has a fixed size, its memory taken from the system as it is first
// written (zeroed pages), so a search that keeps few states pays for few.
#ifndef BRENVIK_ENGINES_EXACT_STATE_TABLE_H
#define BRENVIK_ENGINES_EXACT_STATE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engines/planes/kernels.h"

namespace brenvik::exact {

class StateTable {
 public:
  // States of up to maxNodes nodes whose sets take nodeWords words, in about
  // `bytes` bytes (two states at least).
  StateTable(int maxNodes, int nodeWords, std::size_t bytes);

  // Whether the state of m nodes (their identities in order; that of the
  // node at `newest`, the one the last reduction made, is not read), of
  // score `score` and with that node's set `newestSet`, is dominated by a
  // state met before (above). When it is not, it is kept: in place of the
  // state of the same other nodes if it scores less, else in place of the
  // higher scoring of the two at its place.
  bool dominated(const std::uint64_t *identities, int m, int newest, const std::uint64_t *newestSet,
                 int score, int margin, const planes::KernelTable &kernels, int blocks);

 private:
  struct Entry {
    std::uint64_t key = 0;  // 0: empty
    int score = 0;
    int nodes = 0;
    int newest = 0;
  };
  // The hash of a state's other nodes, never 0.
  static std::uint64_t keyOf(const std::uint64_t *identities, int m, int newest);
  std::uint64_t *identitiesOf(std::size_t e) { return identities_.get() + e * maxNodes_; }
  std::uint64_t *setOf(std::size_t e) { return sets_.get() + e * nodeWords_; }

  struct Free {
    void operator()(void *p) const { std::free(p); }
  };
  template <class T>
  using Buffer = std::unique_ptr<T[], Free>;

  std::size_t maxNodes_, nodeWords_;
  std::size_t entries_;  // even: places of two
  // Made at the first call: the entries zeroed (empty), and each one's
  // identities and newest set, read only once the entry holds a state.
  Buffer<Entry> table_;
  Buffer<std::uint64_t> identities_, sets_;
};

}  // namespace brenvik::exact

#endif

// The columns that the heuristic's scorers read: the kernels, the blocks of
// one node's sets, and the leaves' sets. A view of the packed alignment, or
// of a reweighted copy of it (problem.h).
#ifndef BRENVIK_ENGINES_HEURISTIC_COLUMNS_H
#define BRENVIK_ENGINES_HEURISTIC_COLUMNS_H

#include <cstddef>
#include <cstdint>

#include "engines/planes/kernels.h"
#include "engines/planes/packed_alignment.h"

namespace brenvik::heuristic {

struct Columns {
  const planes::KernelTable *kernels = nullptr;
  int blocks = 0;  // blocks of 256 columns of one node's sets
  const std::uint64_t *leaves =
      nullptr;  // each row's sets, blocks * kBlockWords words, row after row

  const std::uint64_t *leaf(int row) const {
    return leaves + static_cast<std::size_t>(row) * static_cast<std::size_t>(nodeWords());
  }
  int nodeWords() const { return blocks * planes::kBlockWords; }
};

inline Columns columnsOf(const planes::PackedAlignment &packed) {
  return Columns{packed.kernels, packed.blocks, packed.leaves.data()};
}

}  // namespace brenvik::heuristic

#endif

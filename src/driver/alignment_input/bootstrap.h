// Bootstrap replicates: every row resampled over the same columns, drawn
// with replacement by the generator of bootstrap_random.h.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_BOOTSTRAP_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_BOOTSTRAP_H

#include <cstdint>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/replicate.h"

namespace brenvik::driver {

// `count` replicates of the alignment (indices 0 .. count-1), each with every
// row resampled over the same columns drawn with replacement. Throws
// std::invalid_argument for a negative count or an alignment without columns.
std::vector<Replicate> makeBootstrapReplicates(const Alignment &alignment, int count,
                                               std::uint64_t seed);

}  // namespace brenvik::driver

#endif

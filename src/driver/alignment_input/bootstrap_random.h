// The random generator of the bootstrap replicates.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_BOOTSTRAP_RANDOM_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_BOOTSTRAP_RANDOM_H

#include <cstdint>

#include "engines/random/generators.h"

namespace brenvik::driver {

// The generators are those of engines/random/generators.h, fully specified so
// that a seed gives the same replicates on every platform, with any number of
// threads or workers:
//
//  - replicate i of seed S draws from the xoshiro256** generator of stream i
//    of S (streamGenerator): its four state words are
//    mix64(mix64(S) + (4i + j + 1) * 0x9E3779B97F4A7C15) for j = 0..3, so
//    replicate i depends on (S, i) alone, never on how many replicates are
//    made;
//  - a column index below n (n = number of columns) is Lemire's unbiased
//    bounded draw on 32 bits (Xoshiro256StarStar::below);
//  - replicate i takes column 0, then column 1, ... of its rows from the
//    alignment's column drawn for it, the same column for every row.
using brenvik::SplitMix64;
using brenvik::Xoshiro256StarStar;

// The generator of replicate `replicate` for `seed`.
inline Xoshiro256StarStar bootstrapGenerator(std::uint64_t seed, std::uint64_t replicate) {
  return streamGenerator(seed, replicate);
}

}  // namespace brenvik::driver

#endif

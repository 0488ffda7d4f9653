// The random generator of the bootstrap replicates.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_BOOTSTRAP_RANDOM_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_BOOTSTRAP_RANDOM_H

#include <array>
#include <cstdint>

namespace brenvik::driver {

// The generator is fully specified so that a seed gives the same replicates
// on every platform, with any number of threads or workers:
//
//  - mix64(z): z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
//              z = (z ^ (z >> 27)) * 0x94D049BB133111EB; return z ^ (z >> 31)
//    (all arithmetic modulo 2^64; the SplitMix64 output function);
//  - SplitMix64 with state s: s += 0x9E3779B97F4A7C15; return mix64(s);
//  - replicate i of seed S draws from a xoshiro256** generator whose four
//    state words are the outputs 4i+1 .. 4i+4 of a SplitMix64 generator
//    started at state mix64(S); word j is therefore
//    mix64(mix64(S) + (4i + j + 1) * 0x9E3779B97F4A7C15), so replicate i
//    depends on (S, i) alone, never on how many replicates are made;
//  - a column index below n (n = number of columns) is Lemire's unbiased
//    bounded draw on 32 bits: x = the upper 32 bits of the next xoshiro256**
//    output; m = x * n (64 bits); while the low 32 bits of m are below
//    (2^32 - n) mod n, draw x again; the index is m >> 32;
//  - replicate i takes column 0, then column 1, ... of its rows from the
//    alignment's column drawn for it, the same column for every row.

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t state) : state_(state) {}
  std::uint64_t next();
  static std::uint64_t mix(std::uint64_t z);

 private:
  std::uint64_t state_;
};

class Xoshiro256StarStar {
 public:
  explicit Xoshiro256StarStar(const std::array<std::uint64_t, 4> &state) : s_(state) {}
  std::uint64_t next();
  // A uniform value in [0, n), n >= 1 (Lemire's draw above).
  std::uint32_t below(std::uint32_t n);

 private:
  std::array<std::uint64_t, 4> s_;
};

// The generator of replicate `replicate` for `seed`.
Xoshiro256StarStar bootstrapGenerator(std::uint64_t seed, std::uint64_t replicate);

}  // namespace brenvik::driver

#endif

// The project's random generators, fully specified so that a seed gives the
// same draws on every platform and standard library (the bootstrap
// replicates, the unconstrained search's addition orders):
//
//  - mix64(z): z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
//              z = (z ^ (z >> 27)) * 0x94D049BB133111EB; return z ^ (z >> 31)
//    (all arithmetic modulo 2^64; the SplitMix64 output function);
//  - SplitMix64 with state s: s += kIncrement (0x9E3779B97F4A7C15); return mix64(s);
//  - xoshiro256** over four state words;
//  - a value below n is Lemire's unbiased bounded draw on 32 bits: x = the
//    upper 32 bits of the next xoshiro256** output; m = x * n (64 bits);
//    while the low 32 bits of m are below (2^32 - n) mod n, draw x again; the
//    value is m >> 32;
//  - a fraction in [0, 1) is the upper 53 bits of the next output times 2^-53;
//  - a shuffle is Fisher-Yates from the last place down, place i swapped with
//    a value below i + 1.
#ifndef BRENVIK_ENGINES_RANDOM_GENERATORS_H
#define BRENVIK_ENGINES_RANDOM_GENERATORS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace brenvik {

class SplitMix64 {
 public:
  static constexpr std::uint64_t kIncrement = 0x9E3779B97F4A7C15ULL;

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
  // A uniform fraction in [0, 1).
  double fraction() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  std::array<std::uint64_t, 4> s_;
};

// The generator of stream `stream` of `seed`: its four state words are the
// outputs 4i+1 .. 4i+4 (i = stream) of a SplitMix64 generator started at
// state mix64(seed), so stream i depends on (seed, i) alone, never on how
// many streams are drawn.
Xoshiro256StarStar streamGenerator(std::uint64_t seed, std::uint64_t stream);

// Shuffles first[0..n) in place (n below 2^32); the standard library's
// shuffle is left to each library, so a seed would not give the same order
// everywhere.
template <typename T>
void shuffle(T *first, std::size_t n, Xoshiro256StarStar &random) {
  for (std::size_t i = n; i > 1; --i) {
    const std::size_t j = random.below(static_cast<std::uint32_t>(i));
    std::swap(first[i - 1], first[j]);
  }
}

}  // namespace brenvik

#endif

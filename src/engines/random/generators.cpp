#include "engines/random/generators.h"

namespace brenvik {

namespace {
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

std::uint64_t SplitMix64::mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::next() {
  state_ += kIncrement;
  return mix(state_);
}

std::uint64_t Xoshiro256StarStar::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

std::uint32_t Xoshiro256StarStar::below(std::uint32_t n) {
  // Lemire, "Fast random integer generation in an interval" (2019): the
  // upper half of x * n is uniform in [0, n) once the few low halves that
  // would favour some values are drawn again.
  auto x = static_cast<std::uint32_t>(next() >> 32);
  std::uint64_t m = static_cast<std::uint64_t>(x) * n;
  auto low = static_cast<std::uint32_t>(m);
  if (low < n) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(0U - n) % n;  // 2^32 mod n
    while (low < threshold) {
      x = static_cast<std::uint32_t>(next() >> 32);
      m = static_cast<std::uint64_t>(x) * n;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::uint32_t>(m >> 32);
}

Xoshiro256StarStar streamGenerator(std::uint64_t seed, std::uint64_t stream) {
  // The outputs 4i+1 .. 4i+4 of SplitMix64 from state mix64(seed), reached
  // directly: its state after k steps is the start plus k times the increment.
  SplitMix64 splitter(SplitMix64::mix(seed) + 4 * stream * SplitMix64::kIncrement);
  std::array<std::uint64_t, 4> state{};
  for (auto &word : state) word = splitter.next();
  return Xoshiro256StarStar(state);
}

}  // namespace brenvik

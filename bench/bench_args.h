// What the scaling programs of bench/ share: whole-number arguments read
// strictly, and the peak memory of the process.
#ifndef BRENVIK_BENCH_BENCH_ARGS_H
#define BRENVIK_BENCH_BENCH_ARGS_H

#include <sys/resource.h>

#include <charconv>
#include <cstring>

namespace brenvik::bench {

// True when `text` is a whole number and nothing else; it is then in `out`.
inline bool parseInt(const char *text, int &out) {
  const char *end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && ptr == end;
}

// The peak resident memory of this process so far, in MiB.
inline double peakRssMiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace brenvik::bench

#endif

// What the fuzz targets of the driver's readers share: the checks of what a
// reader gives back and of the text of its refusals.
#ifndef BRENVIK_FUZZ_DRIVER_SUPPORT_H
#define BRENVIK_FUZZ_DRIVER_SUPPORT_H

#include <optional>
#include <string>

#include "fuzz_support.h"

namespace brenvik::fuzz {

// A refusal of the driver's readers names the source first ("fuzz:LINE: ..."
// or "fuzz: ...") and is one line: brenvik prints it after "brenvik: ".
inline void expectSourceLine(const std::string &text) {
  const std::string start = std::string(kSource) + ":";
  if (text.compare(0, start.size(), start) != 0)
    broken("a refusal that does not name its source", text);
  if (text.find('\n') != std::string::npos) broken("a refusal of several lines", text);
  if (text.size() <= start.size() + 1) broken("a refusal that says nothing", text);
}

// What `read()` gives back for an input, or nothing when it refuses the
// input by throwing `Refusal`, whose message must then be one line naming
// the source (expectSourceLine). Any other exception escapes: the fuzzer
// reports it as a crash.
template <typename Refusal, typename Read>
auto readOrRefused(Read read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const Refusal &e) {
    expectSourceLine(e.what());
    return std::nullopt;
  }
}

// A row the search takes: A C G T and '-' only.
inline void expectSearchRow(const std::string &row) {
  for (char c : row) {
    if (c != 'A' && c != 'C' && c != 'G' && c != 'T' && c != '-') {
      broken("a row character other than A C G T -", std::string(1, c));
    }
  }
}

}  // namespace brenvik::fuzz

#endif

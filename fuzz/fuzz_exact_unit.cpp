// Fuzz target: the reader of the exact search's units (parseUnit), which
// will read the bytes of work messages.
//
// The first byte of an input chooses the row count: 1 + (byte % 64). The
// rest is the unit. Every input is either read into a unit whose bytes are
// the input again and whose reductions replay from the observed copies, or
// refused with std::invalid_argument.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/exact_alignment.h"
#include "engines/exact/exact.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  using namespace brenvik;
  if (size == 0) return 0;
  const int nrows = 1 + bytes[0] % 64;
  try {
    const ExactUnit unit = parseUnit(bytes + 1, size - 1, nrows);
    const std::vector<std::uint8_t> again = serializeUnit(unit);
    if (again != std::vector<std::uint8_t>(bytes + 1, bytes + size)) std::abort();
    const test::ExactAlignment alignment(
        std::vector<std::string>(static_cast<std::size_t>(nrows), "AC"));
    const UnitState state = unitState(alignment.settings, unit);
    if (state.nodes < 1 || state.nodes > nrows || state.score != 0) std::abort();
  } catch (const std::invalid_argument &) {
  }
  return 0;
}

// Fuzz target: the driver's order file reader (parseRowOrder, --order).
//
// The alignment's names are a fixed set that holds the awkward kinds: names
// with digits, blanks inside, a tab, a name that begins another, and a
// byte outside ASCII. Every input is either read into an order that takes
// each row exactly once, or refused with an InputError whose message is one
// line naming the source. An order that was read, written back as its names
// one per line, reads back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/row_order.h"
#include "fuzz_driver_support.h"

namespace {

const std::vector<std::string> kNames = {"Amy1",    "Amy 2", "ZNF45_3",     "copy10",
                                         "g\tcopy", "g",     "gene\xC3\xA9"};

std::optional<std::vector<int>> readOrder(std::string_view text) {
  return brenvik::fuzz::readOrRefused<brenvik::driver::InputError>(
      [&] { return brenvik::driver::parseRowOrder(text, brenvik::fuzz::kSource, kNames); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  using brenvik::fuzz::broken;
  const std::string_view text(reinterpret_cast<const char *>(bytes), size);
  const std::optional<std::vector<int>> order = readOrder(text);
  if (!order) return 0;
  if (order->size() != kNames.size()) broken("an order of another row count");
  std::vector<bool> seen(kNames.size(), false);
  std::string written;
  for (int r : *order) {
    if (r < 0 || r >= static_cast<int>(kNames.size())) broken("a row outside the alignment");
    if (seen[static_cast<std::size_t>(r)]) broken("a row taken twice");
    seen[static_cast<std::size_t>(r)] = true;
    written += kNames[static_cast<std::size_t>(r)] + "\n";
  }
  const std::optional<std::vector<int>> again = readOrder(written);
  if (!again || *again != *order) broken("an order written back reads otherwise");
  return 0;
}

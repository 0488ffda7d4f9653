// Fuzz target: the driver's Clustal reader (readClustalRows).
//
// Every input is either read into rows, or refused with an InputError whose
// message is one line naming the source. What is read keeps the layout's
// promises: the first block names every row, and each row gets one piece per
// block, in block order, on increasing lines, without blanks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/clustal.h"
#include "fuzz_driver_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  using namespace brenvik::driver;
  using brenvik::fuzz::broken;
  const std::string_view text(reinterpret_cast<const char *>(bytes), size);
  const std::optional<RawRows> read = brenvik::fuzz::readOrRefused<InputError>(
      [&] { return readClustalRows(text, brenvik::fuzz::kSource); });
  if (!read) return 0;
  const RawRows &raw = *read;
  if (!looksLikeClustal(text)) broken("read a file that does not start with CLUSTAL");
  const std::size_t n = raw.names.size();
  if (n == 0 || raw.pieces.size() % n != 0) broken("blocks that do not hold every row");
  int lastLine = 0;
  for (std::size_t k = 0; k < raw.pieces.size(); ++k) {
    const RawRows::Piece &p = raw.pieces[k];
    if (p.row != k % n) broken("a piece out of row order");
    if (p.line <= lastLine) broken("pieces not on increasing lines");
    lastLine = p.line;
    if (p.text.empty() || p.text.find_first_of(" \t") != std::string::npos)
      broken("an empty or blank piece");
    if (p.text.size() != raw.pieces[k - k % n].text.size()) broken("a block of uneven pieces");
  }
  for (const std::string &name : raw.names) {
    if (name.empty() || name.find_first_of(" \t") != std::string::npos)
      broken("an empty or blank name", name);
  }
  return 0;
}

// Fuzz target: the driver's NEXUS reader (readNexusRows, through NCL).
//
// Every input is either read into rows, one per name, all of one length, each
// character A C G T, '-', '?' or an IUPAC code; or refused with an InputError
// whose message is one line naming the source.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/nexus.h"
#include "fuzz_driver_support.h"

// A file that reaches one of NCL's own failing checks is refused by an
// exception thrown from inside NCL, which leaves some of NCL's allocations
// behind (a few KiB, once per such file; brenvik reads one file and ends).
// NCL's own leaks are not this reader's faults.
extern "C" const char *__lsan_default_suppressions() { return "leak:libncl.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  using namespace brenvik::driver;
  using brenvik::fuzz::broken;
  const std::string_view text(reinterpret_cast<const char *>(bytes), size);
  const std::optional<RawRows> read = brenvik::fuzz::readOrRefused<InputError>(
      [&] { return readNexusRows(text, brenvik::fuzz::kSource); });
  if (!read) return 0;
  const RawRows &raw = *read;
  if (!looksLikeNexus(text)) broken("read a file that does not start with #NEXUS");
  if (raw.pieces.size() != raw.names.size()) broken("not one piece per name");
  for (std::size_t r = 0; r < raw.names.size(); ++r) {
    if (raw.pieces[r].row != r) broken("pieces out of row order");
    if (raw.pieces[r].text.size() != raw.pieces[0].text.size()) broken("rows of unequal lengths");
    for (char c : raw.pieces[r].text) {
      if (std::string_view("ACGT-?MRWSYKVHDBN").find(c) == std::string_view::npos) {
        broken("a cell that is not a base, a gap, missing or an IUPAC code", std::string(1, c));
      }
    }
  }
  return 0;
}

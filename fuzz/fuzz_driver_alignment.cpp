// Fuzz target: the driver's alignment reader (parseAlignment) in every
// format it is asked for (auto, native, PHYLIP, FASTA), reading N, ? and the
// ambiguity codes strictly and as gaps.
//
// Every input is either read into an alignment the search can take, or
// refused with an InputError whose message is one line naming the source.
// Besides, the readings must agree with each other:
//  - auto reads what the format it detects reads (FASTA for a first '>' or
//    ';' line, else the native layout when its layout fits, else PHYLIP);
//  - reading unknown bases as gaps never refuses what the strict reading
//    accepts, and changes nothing then; where only the lenient reading
//    accepts, the strict refusal names the option.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/input/alignment.h"
#include "fuzz_driver_support.h"
#include "tree.h"

namespace {

using namespace brenvik::driver;
using brenvik::fuzz::broken;

struct Outcome {
  std::optional<Alignment> alignment;
  std::string error;  // the InputError's message when refused
};

Outcome readAs(std::string_view text, Format format, bool unknownAsGap) {
  ReadOptions options;
  options.format = format;
  options.unknownAsGap = unknownAsGap;
  Outcome out;
  try {
    out.alignment = parseAlignment(text, brenvik::fuzz::kSource, options);
  } catch (const InputError &e) {
    out.error = e.what();
    brenvik::fuzz::expectSourceLine(out.error);
    return out;
  }
  const Alignment &a = *out.alignment;
  if (a.names.size() != a.rows.size()) broken("names and rows differ in number");
  if (a.rows.size() < 2 || a.rows.size() > static_cast<std::size_t>(kMaxAlignmentRows)) {
    broken("row count outside what the search takes", std::to_string(a.rows.size()));
  }
  if (a.rows[0].empty()) broken("an alignment without columns");
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    if (a.rows[r].size() != a.rows[0].size()) broken("rows of unequal lengths");
    brenvik::fuzz::expectSearchRow(a.rows[r]);
    if (a.names[r].empty()) broken("an empty name");
    if (a.names[r].find('\n') != std::string::npos) broken("a name holding a line end");
    for (std::size_t q = 0; q < r; ++q) {
      if (a.names[q] == a.names[r]) broken("two sequences of one name", a.names[r]);
    }
  }
  return out;
}

bool same(const Outcome &x, const Outcome &y) {
  if (x.alignment.has_value() != y.alignment.has_value()) return false;
  if (!x.alignment) return true;
  return x.alignment->names == y.alignment->names && x.alignment->rows == y.alignment->rows;
}

// The first line that is not blank starts with '>' or ';' (after blanks).
bool detectedAsFasta(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '>' || c == ';';
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(bytes), size);
  const Format formats[] = {Format::Auto, Format::Native, Format::Phylip, Format::Fasta};
  Outcome read[4][2];  // by format, then strict / lenient
  for (int f = 0; f < 4; ++f) {
    for (int gap = 0; gap < 2; ++gap) read[f][gap] = readAs(text, formats[f], gap == 1);
  }
  const bool fastaFirst = detectedAsFasta(text);
  for (int gap = 0; gap < 2; ++gap) {
    const Outcome &automatic = read[0][gap], &native = read[1][gap], &phylip = read[2][gap],
                  &fasta = read[3][gap];
    if (automatic.alignment) {
      const Outcome &detected = fastaFirst ? fasta : native.alignment ? native : phylip;
      if (!same(automatic, detected)) broken("auto read other rows than the format it detects");
    } else if (fastaFirst ? fasta.alignment.has_value() : native.alignment.has_value()) {
      broken("auto refused what the format it detects reads", automatic.error);
    } else if (!fastaFirst && phylip.alignment && automatic.error != native.error) {
      // A native reading whose layout fits wins even when its content is
      // refused; else PHYLIP is read.
      broken("auto refused a PHYLIP alignment for no fault of the native reading", automatic.error);
    }
  }
  for (const auto &byFormat : read) {
    const Outcome &strict = byFormat[0], &lenient = byFormat[1];
    if (strict.alignment && !same(strict, lenient)) broken("reading unknowns as gaps changed an accepted alignment");
    if (lenient.alignment && !strict.alignment &&
        strict.error.find(kUnknownAsGapOption) == std::string::npos) {
      broken("a refusal that only unknown bases cause does not name the option", strict.error);
    }
  }
  return 0;
}

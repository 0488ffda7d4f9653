// Fuzz target: the driver's alignment reader (parseAlignment) in every
// format it is asked for (auto, native, PHYLIP and its two layouts, FASTA,
// NEXUS, Clustal), reading N, ? and the ambiguity codes strictly and as gaps.
//
// Every input is either read into an alignment the search can take, or
// refused with an InputError whose message is one line naming the source.
// Besides, the readings must agree with each other:
//  - auto reads what the format it detects reads (FASTA for a first '>' or
//    ';' line, NEXUS for "#NEXUS", Clustal for "CLUSTAL", else the native
//    layout or PHYLIP), and refuses what that format refuses;
//  - reading unknown bases as gaps never reads differently what the strict
//    reading accepts (it may refuse it as ambiguous when a second layout
//    fits once unknowns are gaps); where only the lenient reading accepts,
//    the strict refusal names the option.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/clustal.h"
#include "driver/alignment_input/nexus.h"
#include "fuzz_driver_support.h"
#include "tree/tree.h"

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
  if (a.rows.size() < 2 || a.rows.size() > static_cast<std::size_t>(brenvik::kMaxAlignmentRows)) {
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
  constexpr int kFormats = 8;
  const Format formats[kFormats] = {Format::Auto,
                                    Format::Native,
                                    Format::Phylip,
                                    Format::Fasta,
                                    Format::PhylipInterleaved,
                                    Format::PhylipSequential,
                                    Format::Nexus,
                                    Format::Clustal};
  Outcome read[kFormats][2];  // by format, then strict / lenient
  for (int f = 0; f < kFormats; ++f) {
    for (int gap = 0; gap < 2; ++gap) read[f][gap] = readAs(text, formats[f], gap == 1);
  }
  // The format that detection must pick when the first line tells it.
  int told = -1;
  if (detectedAsFasta(text)) {
    told = 3;
  } else if (looksLikeNexus(text)) {
    told = 6;
  } else if (looksLikeClustal(text)) {
    told = 7;
  }
  for (int gap = 0; gap < 2; ++gap) {
    const Outcome &automatic = read[0][gap];
    if (told >= 0) {
      const Outcome &detected = read[told][gap];
      if (!same(automatic, detected) || automatic.error != detected.error) {
        broken("auto did not read as the format the first line names", automatic.error);
      }
    } else if (automatic.alignment) {
      // A header: the native layout or PHYLIP, whichever fits (both only
      // when they agree).
      if (!same(automatic, read[1][gap]) && !same(automatic, read[2][gap])) {
        broken("auto read other rows than the native layout and PHYLIP");
      }
    } else if (read[2][gap].alignment && read[4][gap].alignment && read[5][gap].alignment &&
               !same(read[4][gap], read[5][gap])) {
      broken("PHYLIP read a file whose two layouts give different alignments");
    }
    // PHYLIP reads what one of its layouts reads.
    const Outcome &phylip = read[2][gap];
    if (phylip.alignment && !same(phylip, read[4][gap]) && !same(phylip, read[5][gap])) {
      broken("PHYLIP read rows that neither of its layouts reads");
    }
  }
  for (const auto &byFormat : read) {
    const Outcome &strict = byFormat[0], &lenient = byFormat[1];
    // Reading unknowns as gaps may let a second layout fit; the file is then
    // refused as ambiguous (asking for --format), never read differently.
    const bool ambiguous =
        !lenient.alignment && lenient.error.find(
                                  "with different alignments; "
                                  "say which it is with --format") != std::string::npos;
    if (strict.alignment && !same(strict, lenient) && !ambiguous)
      broken("reading unknowns as gaps changed an accepted alignment");
    if (lenient.alignment && !strict.alignment &&
        strict.error.find(kUnknownAsGapOption) == std::string::npos) {
      broken("a refusal that only unknown bases cause does not name the option", strict.error);
    }
  }
  return 0;
}

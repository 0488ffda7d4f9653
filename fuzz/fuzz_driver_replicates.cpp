// Fuzz target: the driver's replicate file reader (parseReplicates) in every
// layout it is asked for, reading N, ? and the ambiguity codes strictly and as
// gaps, with and without the alignment's names to match.
//
// The alignment the replicates must fit has the counts of the input's first
// line when that line starts with counts the search takes (so that most
// inputs get past the header), else 4 rows of 8 columns.
//
// Every input is either read into replicates 0, 1, ... of exactly those rows
// and columns, holding only A C G T -, or refused with an InputError whose
// message is one line naming the source. Besides:
//  - reading unknown bases as gaps never refuses what the strict reading
//    accepts, and changes nothing then; where only the lenient reading
//    accepts, the strict refusal names the option;
//  - replicates that were read, written back in the system's replicate layout
//    (one header, then the replicates back to back), read back the same.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/replicate_files.h"
#include "fuzz_driver_support.h"
#include "tree/tree.h"

namespace {

using namespace brenvik::driver;
using brenvik::fuzz::broken;

// The names of the alignment in the seeds that carry names; past the fifteenth
// (the seeds' largest alignment) the names are made up, one per row the reader
// takes.
const std::vector<std::string> kAlignmentNames = [] {
  std::vector<std::string> names = {"Alpha",  "Beta", "Gamma", "Delta", "Epsilon",
                                    "Zeta",   "Eta",  "Theta", "Iota",  "Kappa",
                                    "Lambda", "Mu",   "Nu",    "Xi",    "Omicron"};
  for (int r = static_cast<int>(names.size()); r < brenvik::kMaxAlignmentRows; ++r)
    names.push_back("Row" + std::to_string(r + 1));
  return names;
}();

const std::vector<std::string> kNoNames;

struct Shape {
  int rows = 4;
  int cols = 8;
};

// The counts of the first line, when they are ones the search takes.
Shape shapeOf(std::string_view text) {
  Shape shape;
  const std::string_view line = text.substr(0, text.find('\n'));
  std::size_t at = 0;
  auto number = [&](long long &value) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const auto [ptr, ec] = std::from_chars(line.data() + at, line.data() + line.size(), value);
    if (ec != std::errc()) return false;
    at = static_cast<std::size_t>(ptr - line.data());
    return true;
  };
  long long rows = 0, cols = 0;
  if (number(rows) && number(cols) && rows >= 2 && rows <= brenvik::kMaxAlignmentRows &&
      cols >= 1 && cols <= 100000) {
    shape.rows = static_cast<int>(rows);
    shape.cols = static_cast<int>(cols);
  }
  return shape;
}

struct Outcome {
  std::optional<std::vector<Replicate>> replicates;
  std::string error;
};

Outcome readAs(std::string_view text, const Shape &shape, Format format, bool unknownAsGap,
               const std::vector<std::string> &names) {
  ReadOptions options;
  options.format = format;
  options.unknownAsGap = unknownAsGap;
  std::vector<std::string> alignmentNames;
  if (!names.empty()) alignmentNames.assign(names.begin(), names.begin() + shape.rows);
  Outcome out;
  try {
    out.replicates = parseReplicates(text, brenvik::fuzz::kSource, options, shape.rows, shape.cols,
                                     alignmentNames);
  } catch (const InputError &e) {
    out.error = e.what();
    brenvik::fuzz::expectSourceLine(out.error);
    return out;
  }
  if (out.replicates->empty()) broken("no replicate and no refusal");
  if (format == Format::Fasta) broken("a FASTA replicate file was read");
  for (std::size_t k = 0; k < out.replicates->size(); ++k) {
    const Replicate &rep = (*out.replicates)[k];
    if (rep.index != static_cast<int>(k)) broken("replicates not numbered in file order");
    if (rep.rows.size() != static_cast<std::size_t>(shape.rows))
      broken("a replicate of another row count");
    for (const std::string &row : rep.rows) {
      if (row.size() != static_cast<std::size_t>(shape.cols))
        broken("a replicate row of another length");
      brenvik::fuzz::expectSearchRow(row);
    }
  }
  return out;
}

bool sameRows(const std::vector<Replicate> &x, const std::vector<Replicate> &y) {
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (x[k].index != y[k].index || x[k].rows != y[k].rows) return false;
  }
  return true;
}

// The replicates in the system's replicate layout, one block each.
std::string nativeText(const std::vector<Replicate> &replicates, const Shape &shape) {
  std::string out = std::to_string(shape.rows) + " " + std::to_string(shape.cols) + "\n";
  for (const Replicate &rep : replicates) {
    for (std::size_t r = 0; r < rep.rows.size(); ++r) {
      std::string field = "s" + std::to_string(r + 1);
      field.resize(11, ' ');
      out += field + rep.rows[r] + "\n";
    }
    out += "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(bytes), size);
  const Shape shape = shapeOf(text);
  for (Format format : {Format::Auto, Format::Native, Format::Phylip, Format::Fasta}) {
    for (bool withNames : {true, false}) {
      const std::vector<std::string> &given = withNames ? kAlignmentNames : kNoNames;
      const Outcome strict = readAs(text, shape, format, false, given);
      const Outcome lenient = readAs(text, shape, format, true, given);
      if (strict.replicates &&
          !(lenient.replicates && sameRows(*strict.replicates, *lenient.replicates))) {
        broken("reading unknowns as gaps changed accepted replicates");
      }
      if (lenient.replicates && !strict.replicates &&
          strict.error.find(kUnknownAsGapOption) == std::string::npos) {
        broken("a refusal that only unknown bases cause does not name the option", strict.error);
      }
      if (lenient.replicates) {
        const std::string again = nativeText(*lenient.replicates, shape);
        const Outcome back = readAs(again, shape, Format::Native, false, {});
        if (!back.replicates)
          broken("replicates written back in the native layout are refused", back.error);
        if (!sameRows(*back.replicates, *lenient.replicates))
          broken("replicates written back read otherwise");
      }
    }
  }
  return 0;
}

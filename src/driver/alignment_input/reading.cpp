/*
 * Holds what the format readers share: classing characters, parsing and bounding the header
 * counts, and turning a Problem into an InputError. For formats without a header, raw rows are fed
 * into a Reading of open length and then checked for shape. A fault found there is stored in the
 * Reading for the caller to act on, not thrown.
 */
#include "driver/alignment_input/reading.h"

#include <charconv>
#include <limits>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/text_lines.h"
#include "rules/alphabet.h"
#include "tree/tree.h"

namespace brenvik::driver::input {

[[noreturn]] void fail(const std::string &source, const Problem &p, const std::string &prefix) {
  std::string text = source + ":";
  if (p.line > 0) text += std::to_string(p.line) + ":";
  throw InputError(text + " " + prefix + p.message);
}

int lastLineNumber(const Lines &lines, std::size_t end) {
  return end == 0 ? 0 : lines[end - 1].number;
}

Kind kindOf(char c, char &upper) {
  upper = c;
  if (c >= 'a' && c <= 'z') upper = static_cast<char>(c - 'a' + 'A');
  if (isScoredCharacter(upper)) return Kind::Base;
  if (upper == 'U') return Kind::Uracil;
  if (upper == '.') return Kind::Dot;
  if (kUnknownCharacters.find(upper) != std::string_view::npos) return Kind::Unknown;
  if (kProteinLetters.find(upper) != std::string_view::npos) return Kind::Protein;
  return Kind::Other;
}

namespace {

// The whole word must be a number: 12x stops before its end, a count too large for long long gives
// an error code, and -3 parses but fails the sign test. `value` may have been written even when
// the result is false.
bool parseNumber(std::string_view word, long long &value) {
  if (word.empty()) return false;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && ptr == word.data() + word.size() && value >= 0;
}

}  // namespace

std::optional<Header> parseHeader(std::string_view text, bool exact) {
  Header h;
  auto [a, rest] = firstWord(text);
  auto [b, tail] = firstWord(rest);
  if (!parseNumber(a, h.rows) || !parseNumber(b, h.cols)) return std::nullopt;
  // The line "5 120 x" gives 5 rows and 120 columns, or no header at all when `exact` is set.
  if (exact && !isBlank(tail)) return std::nullopt;
  return h;
}

std::optional<Problem> checkHeader(const Header &h, int line) {
  // Rows are judged before columns, so a header wrong in both is reported for its rows.
  if (h.rows < 2 || h.rows > kMaxAlignmentRows) {
    return Problem{line, "the header announces " + counted(h.rows, "sequence") +
                             "; an alignment has 2 to " + std::to_string(kMaxAlignmentRows)};
  }
  if (h.cols < 1)
    return Problem{line, "the header announces 0 columns; an alignment needs at least one"};
  if (h.cols > std::numeric_limits<int>::max()) {
    return Problem{line, "the header announces " + std::to_string(h.cols) +
                             " columns, more than can be searched"};
  }
  return std::nullopt;
}

void checkShape(Reading &rd, const std::string &format) {
  // A failure from the reading itself came first and is kept.
  if (rd.failure) return;
  if (rd.rows.size() < 2 || rd.rows.size() > static_cast<std::size_t>(kMaxAlignmentRows)) {
    rd.fails(0, format + " input with " +
                    counted(static_cast<long long>(rd.rows.size()), "sequence") +
                    "; an alignment has 2 to " + std::to_string(kMaxAlignmentRows));
    return;
  }
  for (std::size_t r = 0; r < rd.rows.size(); ++r) {
    // Testing for empty before comparing lengths matters for the first row: with lengths 0 and 8
    // the message names the empty row, not a mismatch in the second.
    if (rd.rows[r].empty()) {
      rd.fails(rd.nameLine[r], "sequence " + quoted(rd.names[r]) + " is empty");
      return;
    }
    if (rd.rows[r].size() != rd.rows[0].size()) {
      rd.fails(rd.nameLine[r], "sequence " + quoted(rd.names[r]) + " has " +
                                   std::to_string(rd.rows[r].size()) + " columns but " +
                                   quoted(rd.names[0]) + " has " +
                                   std::to_string(rd.rows[0].size()) +
                                   "; the rows of an alignment have equal lengths");
      return;
    }
  }
}

Reading readRawRows(const RawRows &raw, const ReadOptions &options, const std::string &format) {
  // Starts with no rows and a negative length, which switches off the limit in append; its result
  // can therefore be ignored below.
  Reading rd(0, -1, options);
  for (std::size_t r = 0; r < raw.names.size(); ++r) {
    rd.addRow();
    rd.setName(r, raw.names[r], raw.nameLines[r]);
  }
  // Names are set before any text is appended because a refused character is reported with the
  // name of its row. Each piece.row must index an existing name.
  for (const RawRows::Piece &piece : raw.pieces) rd.append(piece.row, piece.text, piece.line);
  checkShape(rd, format);
  return rd;
}

}  // namespace brenvik::driver::input

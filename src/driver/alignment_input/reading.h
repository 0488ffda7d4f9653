// One reading of an alignment in one layout: the rows and names read so
// far and the first problem met. Every format reader fills a Reading; the
// format detection compares them; the header line and the character classes
// are shared here.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_READING_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_READING_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/raw_rows.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

struct Problem {
  int line = 0;  // 0: the input as a whole
  std::string message;
};

// Throws the InputError "SOURCE:LINE: PREFIXMESSAGE" (no line for 0).
[[noreturn]] void fail(const std::string &source, const Problem &p, const std::string &prefix = "");

// The number of the line before `end` (0 when `end` is 0).
int lastLineNumber(const Lines &lines, std::size_t end);

// The unknown and ambiguous bases, in the order notes name them.
inline constexpr std::string_view kUnknownCharacters = "N?RYSWKMBDHV";
// Letters that proteins use and nucleotide alignments never do.
inline constexpr std::string_view kProteinLetters = "EFIJLOPQZ";

// What a character of a sequence is; `upper` gets it in capitals. Uracil
// is read as T; Protein is a letter that only proteins use, which tells a
// protein alignment from DNA with a stray character.
enum class Kind { Base, Uracil, Unknown, Protein, Dot, Other };
Kind kindOf(char c, char &upper);

class Reading {
 public:
  // `length` < 0: rows of any length (FASTA).
  Reading(int n, long long length, const ReadOptions &options)
      : length_(length),
        unknownAsGap_(options.unknownAsGap),
        names(static_cast<std::size_t>(n)),
        named(static_cast<std::size_t>(n), false),
        nameLine(static_cast<std::size_t>(n), 0),
        lastLine(static_cast<std::size_t>(n), 0),
        rows(static_cast<std::size_t>(n)) {}

  void addRow() {
    names.emplace_back();
    named.push_back(false);
    nameLine.push_back(0);
    lastLine.push_back(0);
    rows.emplace_back();
  }

  void setName(std::size_t r, std::string_view name, int line) {
    name = trim(name);
    named[r] = !name.empty();
    names[r] = name.empty() ? "seq" + std::to_string(r + 1) : std::string(name);
    nameLine[r] = line;
  }

  // Appends the characters of `text` to row r, spaces and tabs dropped.
  // False, with `failure` set, when the row would pass its length.
  bool append(std::size_t r, std::string_view text, int line) {
    lastLine[r] = line;
    std::string &row = rows[r];
    for (char c : text) {
      if (isSpace(c)) continue;
      if (length_ >= 0 && static_cast<long long>(row.size()) == length_) {
        failure = Problem{line, "sequence " + quoted(names[r]) + " runs past the " +
                                    std::to_string(length_) + " columns that the header announces"};
        return false;
      }
      row.push_back(readCharacter(r, c, line));
    }
    return true;
  }

  void touch(std::size_t r, int line) { lastLine[r] = line; }

  bool allComplete() const {
    for (const auto &row : rows) {
      if (static_cast<long long>(row.size()) != length_) return false;
    }
    return true;
  }

  int completeRows() const {
    int k = 0;
    for (const auto &row : rows) k += static_cast<long long>(row.size()) == length_ ? 1 : 0;
    return k;
  }

  // Sets `failure` for the first row whose length differs from the header's:
  // the input was read to its end, but a row came out short.
  bool checkLengths() {
    atEnd = true;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (static_cast<long long>(rows[r].size()) != length_) {
        failure = Problem{lastLine[r] != 0 ? lastLine[r] : nameLine[r],
                          "sequence " + quoted(names[r]) + " has " +
                              counted(static_cast<long long>(rows[r].size()), "character") +
                              "; the header says " + std::to_string(length_)};
        return false;
      }
    }
    return true;
  }

  bool fails(int line, std::string message) {
    failure = Problem{line, std::move(message)};
    return false;
  }

  static std::string refusal(Kind kind, char c) {
    switch (kind) {
      case Kind::Protein:
        return "this looks like protein: brenvik scores DNA (" + shown(c) +
               " is a letter that only proteins use; bases are A, C, G, T, and U read as T)";
      case Kind::Unknown:
        return shown(c) + " (an unknown or ambiguous base) cannot be scored; " +
               kUnknownAsGapOption +
               " reads N, ? and the ambiguity codes R Y S W K M B D H V as unknown, scored like a "
               "gap";
      case Kind::Dot:
        return "'.' is not read; write a gap as '-'";
      default:
        return "character " + shown(c) + " cannot be scored (expected A, C, G, T or -)";
    }
  }

 private:
  // The character c of row r as the search takes it (U as T, an unknown
  // base as '-' when asked), counting what is read as another; the first
  // character refused is kept in badChar, a protein letter in place of any
  // other, since it says what the whole file is.
  char readCharacter(std::size_t r, char c, int line) {
    char upper = c;
    const Kind kind = kindOf(c, upper);
    if (kind == Kind::Base) return upper;
    if (kind == Kind::Uracil) {
      ++read.uracilsAsT;
      return 'T';
    }
    if (kind == Kind::Unknown && unknownAsGap_) {
      ++read.asGap[static_cast<unsigned char>(upper)];
      return '-';
    }
    if (!badChar || (kind == Kind::Protein && !proteinMet_)) {
      badChar = Problem{line, "sequence " + quoted(names[r]) + ", column " +
                                  std::to_string(rows[r].size() + 1) + ": " + refusal(kind, c)};
      proteinMet_ = kind == Kind::Protein;
    }
    return upper;
  }

  long long length_;
  bool unknownAsGap_;
  bool proteinMet_ = false;

 public:
  std::vector<std::string> names;
  std::vector<bool> named;  // the name was written in the input
  std::vector<int> nameLine;
  std::vector<int> lastLine;  // the last line that fed the row
  std::vector<std::string> rows;
  std::optional<Problem> failure;  // the input does not have this layout
  Format format = Format::Auto;    // the layout read (set by the format detection)
  bool atEnd = false;              // ... though it was read to its end
  std::optional<Problem> badChar;  // the first character that cannot be scored
  ReadAsOther read;                // U read as T, unknown bases read as gaps
  std::size_t next = 0;            // the line after what was read
};

// The header line "N L" of the native layout and PHYLIP.
struct Header {
  long long rows = 0;
  long long cols = 0;
};

// A line that starts with two non-negative integers. With `exact`, nothing
// else may stand on the line.
std::optional<Header> parseHeader(std::string_view text, bool exact);

// What is wrong with the counts of a header on line `line`, if anything.
std::optional<Problem> checkHeader(const Header &h, int line);

// The shape of an alignment read without a header (FASTA, NEXUS, Clustal):
// 2 to kMaxAlignmentRows rows, none empty, all of one length; sets `failure`
// for the first fault. `format` names the format in the message.
void checkShape(Reading &rd, const std::string &format);

// The rows that the reader of another format found (NEXUS, Clustal), through
// the character rules and the shape checks of every format.
Reading readRawRows(const RawRows &raw, const ReadOptions &options, const std::string &format);

}  // namespace brenvik::driver::input

#endif

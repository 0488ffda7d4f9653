#include "driver/alignment.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "driver/input/clustal.h"
#include "driver/input/nexus.h"
#include "driver/input/source.h"
#include "tree.h"

namespace brenvik::driver {

namespace {

// ---------------------------------------------------------------------------
// Lines and small text helpers
// ---------------------------------------------------------------------------

struct Line {
  std::string_view text;  // without its line end ("\n" or "\r\n")
  int number;             // from 1
};
using Lines = std::vector<Line>;

// Lines end in LF, CRLF, or CR alone (as old Mac editors write them).
Lines splitLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Lines lines;
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    lines.push_back({text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos), ++number});
    if (end == std::string_view::npos) break;
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

bool isBlank(std::string_view s) {
  for (char c : s) {
    if (!isSpace(c)) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word (a run of characters other than space and tab).
std::pair<std::string_view, std::string_view> firstWord(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && isSpace(s[b])) ++b;
  std::size_t e = b;
  while (e < s.size() && !isSpace(s[e])) ++e;
  return {s.substr(b, e - b), s.substr(e)};
}

// "1 character", "2 characters".
std::string counted(long long n, const std::string &noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A name in a message, between double quotes. Control bytes (a zero byte
// would cut the message short where it is printed) are shown as \xNN.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A character as a reader shows it: 'X' when printable, else its byte value.
std::string shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
  return buf;
}

// ---------------------------------------------------------------------------
// Problems
// ---------------------------------------------------------------------------

struct Problem {
  int line = 0;  // 0: the input as a whole
  std::string message;
};

[[noreturn]] void fail(const std::string &source, const Problem &p, const std::string &prefix = "") {
  std::string text = source + ":";
  if (p.line > 0) text += std::to_string(p.line) + ":";
  throw InputError(text + " " + prefix + p.message);
}

int lastLineNumber(const Lines &lines, std::size_t end) {
  return end == 0 ? 0 : lines[end - 1].number;
}

// ---------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------

enum class Kind { Base, Unknown, Dot, Other };

Kind kindOf(char c, char &upper) {
  upper = c;
  if (c >= 'a' && c <= 'z') upper = static_cast<char>(c - 'a' + 'A');
  switch (upper) {
    case 'A': case 'C': case 'G': case 'T': case '-':
      return Kind::Base;
    case 'N': case '?': case 'R': case 'Y': case 'S': case 'W': case 'K': case 'M':
    case 'B': case 'D': case 'H': case 'V':
      return Kind::Unknown;
    case '.':
      return Kind::Dot;
    default:
      return Kind::Other;
  }
}

// ---------------------------------------------------------------------------
// One reading of an alignment: rows, names, and the first problem met
// ---------------------------------------------------------------------------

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
        failure = Problem{line, "sequence " + quoted(names[r]) + " runs past the " + std::to_string(length_) +
                                    " columns that the header announces"};
        return false;
      }
      char upper = c;
      const Kind kind = kindOf(c, upper);
      if (kind == Kind::Unknown && unknownAsGap_) upper = '-';
      if (kind != Kind::Base && !(kind == Kind::Unknown && unknownAsGap_) && !badChar) {
        badChar = Problem{line, "sequence " + quoted(names[r]) + ", column " + std::to_string(row.size() + 1) +
                                    ": " + refusal(kind, c)};
      }
      row.push_back(upper);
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
                              counted(static_cast<long long>(rows[r].size()), "character") + "; the header says " + std::to_string(length_)};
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
      case Kind::Unknown:
        return shown(c) + " (an unknown or ambiguous base) cannot be scored; " + kUnknownAsGapOption +
               " reads N, ? and the ambiguity codes R Y S W K M B D H V as unknown, scored like a gap";
      case Kind::Dot:
        return "'.' is not read; write a gap as '-'";
      default:
        return "character " + shown(c) + " cannot be scored (expected A, C, G, T or -)";
    }
  }

 private:
  long long length_;
  bool unknownAsGap_;

 public:
  std::vector<std::string> names;
  std::vector<bool> named;     // the name was written in the input
  std::vector<int> nameLine;
  std::vector<int> lastLine;   // the last line that fed the row
  std::vector<std::string> rows;
  std::optional<Problem> failure;  // the input does not have this layout
  bool atEnd = false;              // ... though it was read to its end
  std::optional<Problem> badChar;  // the first character that cannot be scored
  std::size_t next = 0;            // the line after what was read
};

// ---------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------

struct Header {
  long long rows = 0;
  long long cols = 0;
};

bool parseNumber(std::string_view word, long long &value) {
  if (word.empty()) return false;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && ptr == word.data() + word.size() && value >= 0;
}

// A line that starts with two non-negative integers. With `exact`, nothing
// else may stand on the line.
std::optional<Header> parseHeader(std::string_view text, bool exact) {
  Header h;
  auto [a, rest] = firstWord(text);
  auto [b, tail] = firstWord(rest);
  if (!parseNumber(a, h.rows) || !parseNumber(b, h.cols)) return std::nullopt;
  if (exact && !isBlank(tail)) return std::nullopt;
  return h;
}

std::optional<Problem> checkHeader(const Header &h, int line) {
  if (h.rows < 2 || h.rows > kMaxSearchRows) {
    return Problem{line, "the header announces " + counted(h.rows, "sequence") + "; an alignment has 2 to " +
                             std::to_string(kMaxSearchRows)};
  }
  if (h.cols < 1) return Problem{line, "the header announces 0 columns; an alignment needs at least one"};
  if (h.cols > std::numeric_limits<int>::max()) {
    return Problem{line, "the header announces " + std::to_string(h.cols) + " columns, more than can be searched"};
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The layouts. Each reads lines[begin, end) after a header of n rows of
// `length` columns and reports the first thing that does not fit.
// ---------------------------------------------------------------------------

// The native layout. With `stream`, reading stops after the block that
// completes every row (the next replicate may follow); without, every line
// after that block must be blank.
Reading readNative(const Lines &lines, std::size_t begin, std::size_t end, int n, long long length,
                   const ReadOptions &options, bool stream) {
  Reading rd(n, length, options);
  std::size_t i = begin;
  int block = 0;
  for (;;) {
    while (i < end && isBlank(lines[i].text)) ++i;
    if (i == end) break;
    if (block > 0 && rd.allComplete()) {
      if (stream) break;
      rd.fails(lines[i].number, "a line after the last block: every sequence already has its " +
                                    std::to_string(length) + " columns");
      return rd;
    }
    for (int r = 0; r < n; ++r) {
      if (i == end || isBlank(lines[i].text)) {
        rd.fails(i == end ? lastLineNumber(lines, end) : lines[i].number,
                 "block " + std::to_string(block + 1) + " has " + counted(r, "row line") + "; expected " +
                     std::to_string(n) + ", one per sequence");
        return rd;
      }
      const Line &line = lines[i];
      const auto row = static_cast<std::size_t>(r);
      if (block == 0) rd.setName(row, line.text.substr(0, 10), line.number);
      if (line.text.size() > 11) {
        if (!rd.append(row, line.text.substr(11), line.number)) return rd;
      } else {
        rd.touch(row, line.number);
      }
      ++i;
    }
    ++block;
    if (stream && rd.allComplete()) break;
  }
  rd.next = i;
  if (block == 0) {
    rd.fails(lastLineNumber(lines, end), "no sequence lines after the header");
    return rd;
  }
  rd.checkLengths();
  return rd;
}

// The problem of a line that starts with blanks where sequence `row` (from
// 0) should start with its name: such a line continues a sequence.
std::string blankLedStart(std::size_t row) {
  return "the line starts with blanks where sequence " + std::to_string(row + 1) +
         " should start with its name";
}

// PHYLIP name and the sequence text that follows it on its line.
std::pair<std::string_view, std::string_view> splitName(std::string_view text, bool relaxed) {
  if (relaxed) return firstWord(text);
  if (text.size() <= 10) return {text, {}};
  return {text.substr(0, 10), text.substr(10)};
}

Reading readInterleaved(const Lines &lines, std::size_t begin, std::size_t end, int n, long long length,
                        const ReadOptions &options, bool relaxed) {
  Reading rd(n, length, options);
  rd.next = end;
  std::vector<std::size_t> data;
  for (std::size_t i = begin; i < end; ++i) {
    if (!isBlank(lines[i].text)) data.push_back(i);
  }
  if (data.size() < static_cast<std::size_t>(n)) {
    rd.fails(lastLineNumber(lines, end), "expected " + std::to_string(n) + " sequence lines after the header, found " +
                                             std::to_string(data.size()));
    return rd;
  }
  for (std::size_t j = 0; j < data.size(); ++j) {
    const Line &line = lines[data[j]];
    const std::size_t row = j % static_cast<std::size_t>(n);
    std::string_view seq = line.text;
    if (j < static_cast<std::size_t>(n)) {
      if (isSpace(line.text.front())) {
        rd.fails(line.number, blankLedStart(j));
        return rd;
      }
      auto [name, rest] = splitName(line.text, relaxed);
      rd.setName(row, name, line.number);
      seq = rest;
    }
    if (!rd.append(row, seq, line.number)) return rd;
  }
  const std::size_t tail = data.size() % static_cast<std::size_t>(n);
  if (tail != 0) {
    rd.atEnd = true;
    rd.fails(lines[data.back()].number, "the last block has " + std::to_string(tail) +
                                            " lines; every block has one line per sequence (" + std::to_string(n) + ")");
    return rd;
  }
  rd.checkLengths();
  return rd;
}

Reading readSequential(const Lines &lines, std::size_t begin, std::size_t end, int n, long long length,
                       const ReadOptions &options, bool relaxed) {
  Reading rd(n, length, options);
  std::size_t i = begin;
  auto skipBlank = [&] {
    while (i < end && isBlank(lines[i].text)) ++i;
  };
  for (int r = 0; r < n; ++r) {
    const auto row = static_cast<std::size_t>(r);
    skipBlank();
    if (i == end) {
      rd.atEnd = true;
      rd.fails(lastLineNumber(lines, end), "the input ends after " + std::to_string(r) + " of the " +
                                               std::to_string(n) + " sequences");
      return rd;
    }
    if (isSpace(lines[i].text.front())) {
      rd.fails(lines[i].number, blankLedStart(row));
      return rd;
    }
    auto [name, rest] = splitName(lines[i].text, relaxed);
    rd.setName(row, name, lines[i].number);
    if (!rd.append(row, rest, lines[i].number)) return rd;
    ++i;
    while (static_cast<long long>(rd.rows[row].size()) < length) {
      skipBlank();
      if (i == end) {
        rd.checkLengths();
        return rd;
      }
      if (!rd.append(row, lines[i].text, lines[i].number)) return rd;
      ++i;
    }
  }
  skipBlank();
  rd.next = i;
  if (i < end) {
    rd.fails(lines[i].number, "a line after the last sequence: every sequence already has its " +
                                  std::to_string(length) + " columns");
  }
  return rd;
}

void checkShape(Reading &rd, const std::string &format);

Reading readFasta(const Lines &lines, const ReadOptions &options) {
  Reading rd(0, -1, options);
  rd.next = lines.size();
  for (const Line &line : lines) {
    if (isBlank(line.text) || line.text.front() == ';') continue;
    if (line.text.front() == '>') {
      if (static_cast<int>(rd.rows.size()) == kMaxSearchRows) {
        rd.fails(line.number, "a sequence more than the " + std::to_string(kMaxSearchRows) +
                                  " that an alignment may have");
        return rd;
      }
      const std::string_view name = firstWord(line.text.substr(1)).first;
      if (name.empty()) {
        rd.fails(line.number, "a '>' line without a name; every sequence needs one");
        return rd;
      }
      rd.addRow();
      rd.setName(rd.rows.size() - 1, name, line.number);
      continue;
    }
    if (rd.rows.empty()) {
      rd.fails(line.number, "expected a '>' line naming the first sequence");
      return rd;
    }
    rd.append(rd.rows.size() - 1, line.text, line.number);
  }
  checkShape(rd, "FASTA");
  return rd;
}

// The shape of an alignment read without a header (FASTA, NEXUS, Clustal): 2
// to kMaxSearchRows rows, none empty, all of one length.
void checkShape(Reading &rd, const std::string &format) {
  if (rd.failure) return;
  if (rd.rows.size() < 2 || rd.rows.size() > static_cast<std::size_t>(kMaxSearchRows)) {
    rd.fails(0, format + " input with " + counted(static_cast<long long>(rd.rows.size()), "sequence") +
                    "; an alignment has 2 to " + std::to_string(kMaxSearchRows));
    return;
  }
  for (std::size_t r = 0; r < rd.rows.size(); ++r) {
    if (rd.rows[r].empty()) {
      rd.fails(rd.nameLine[r], "sequence " + quoted(rd.names[r]) + " is empty");
      return;
    }
    if (rd.rows[r].size() != rd.rows[0].size()) {
      rd.fails(rd.nameLine[r], "sequence " + quoted(rd.names[r]) + " has " + std::to_string(rd.rows[r].size()) +
                                   " columns but " + quoted(rd.names[0]) + " has " +
                                   std::to_string(rd.rows[0].size()) + "; the rows of an alignment have equal lengths");
      return;
    }
  }
}

// The rows that a reader of another format found (NEXUS, Clustal), through
// the character rules and the shape checks of every format.
Reading readRawRows(const RawRows &raw, const ReadOptions &options, const std::string &format) {
  Reading rd(0, -1, options);
  rd.next = 0;
  for (std::size_t r = 0; r < raw.names.size(); ++r) {
    rd.addRow();
    rd.setName(r, raw.names[r], raw.nameLines[r]);
  }
  for (const RawRows::Piece &piece : raw.pieces) rd.append(piece.row, piece.text, piece.line);
  checkShape(rd, format);
  return rd;
}

// The layouts after a header, as detection tells them apart and as
// --format names them.
struct LayoutReading {
  const char *layout;      // in messages: "the native layout", ...
  const char *formatName;  // the --format value that picks it alone
  Reading reading;
};

// The first row whose name was made up (blank in the input), if any.
std::optional<std::size_t> madeUpName(const Reading &rd) {
  for (std::size_t r = 0; r < rd.named.size(); ++r) {
    if (!rd.named[r]) return r;
  }
  return std::nullopt;
}

bool sameAlignment(const Reading &a, const Reading &b) { return a.names == b.names && a.rows == b.rows; }

// Reads lines[begin, end) after a header as every layout that `format`
// allows: the native layout, PHYLIP interleaved and PHYLIP sequential (each
// with relaxed names first, then strict ones). A layout fits when its
// reading gets through the input without a fault of structure. Detection is
// sound:
//  - a reading that has to make up a name (a blank name field of the native
//    layout) fits only when `madeUpNames` allows it and no reading with
//    every name written fits;
//  - a reading with a character that cannot be scored gives way to one
//    without;
//  - when layouts that still fit give different alignments, none is chosen:
//    the failure names them and the --format values that pick each.
// When none fits, what is wrong is told by the reading that got through the
// whole input, else the one that completed the most rows, else the one that
// went furthest.
Reading readAfterHeader(const Lines &lines, std::size_t begin, std::size_t end, int n, long long length,
                        const ReadOptions &options, Format format, bool madeUpNames) {
  std::vector<LayoutReading> fits;
  std::optional<Reading> best;  // the failure to report when nothing fits
  auto consider = [&](const char *layout, const char *formatName, Reading rd) {
    if (!rd.failure) {
      fits.push_back({layout, formatName, std::move(rd)});
      return true;
    }
    const auto rank = [](const Reading &x) { return std::make_tuple(x.atEnd, x.completeRows(), x.failure->line); };
    if (!best || rank(rd) > rank(*best)) best = std::move(rd);
    return false;
  };
  const bool any = format == Format::Auto;
  if (any || format == Format::Native) {
    consider("the native layout", "native", readNative(lines, begin, end, n, length, options, false));
  }
  if (any || format == Format::Phylip || format == Format::PhylipInterleaved) {
    for (bool relaxed : {true, false}) {
      if (consider("PHYLIP interleaved", "phylip-interleaved",
                   readInterleaved(lines, begin, end, n, length, options, relaxed))) {
        break;
      }
    }
  }
  if (any || format == Format::Phylip || format == Format::PhylipSequential) {
    for (bool relaxed : {true, false}) {
      if (consider("PHYLIP sequential", "phylip-sequential",
                   readSequential(lines, begin, end, n, length, options, relaxed))) {
        break;
      }
    }
  }

  // Made-up names: the native layout's own rule when it is asked for, a last
  // resort where allowed, else no fit.
  if (format != Format::Native) {
    const bool someWritten = std::any_of(fits.begin(), fits.end(), [](const LayoutReading &f) {
      return !madeUpName(f.reading).has_value();
    });
    for (auto it = fits.begin(); it != fits.end();) {
      const auto row = madeUpName(it->reading);
      if (!row || (madeUpNames && !someWritten)) {
        ++it;
        continue;
      }
      Reading &rd = it->reading;
      rd.fails(rd.nameLine[*row], "sequence " + std::to_string(*row + 1) +
                                      " has a blank name field; read as the native layout its name would be "
                                      "made up (add --format native to read it so)");
      rd.atEnd = true;
      consider(it->layout, it->formatName, std::move(rd));
      it = fits.erase(it);
    }
  }
  if (fits.empty()) return std::move(*best);

  const bool someClean =
      std::any_of(fits.begin(), fits.end(), [](const LayoutReading &f) { return !f.reading.badChar; });
  if (someClean) {
    fits.erase(std::remove_if(fits.begin(), fits.end(), [](const LayoutReading &f) { return f.reading.badChar; }),
               fits.end());
  }
  for (std::size_t k = 1; k < fits.size(); ++k) {
    if (sameAlignment(fits[0].reading, fits[k].reading)) continue;
    Reading ambiguous = std::move(fits[0].reading);
    ambiguous.fails(0, std::string("the file reads as ") + fits[0].layout + " and as " + fits[k].layout +
                           ", with different alignments; say which it is with --format " + fits[0].formatName +
                           " or --format " + fits[k].formatName);
    return ambiguous;
  }
  return std::move(fits[0].reading);
}

void checkDistinctNames(const Reading &rd, const std::string &source) {
  for (std::size_t r = 1; r < rd.names.size(); ++r) {
    for (std::size_t q = 0; q < r; ++q) {
      if (rd.names[q] == rd.names[r]) {
        fail(source, {rd.nameLine[r], "the name " + quoted(rd.names[r]) + " is given to two sequences (rows " +
                                          std::to_string(q + 1) + " and " + std::to_string(r + 1) +
                                          "); names must be distinct"});
      }
    }
  }
}

std::size_t firstNonBlank(const Lines &lines) {
  std::size_t i = 0;
  while (i < lines.size() && isBlank(lines[i].text)) ++i;
  return i;
}

// FASTA starts with a '>' line or a ';' comment.
bool startsFasta(std::string_view text) {
  text = trim(text);
  return !text.empty() && (text.front() == '>' || text.front() == ';');
}

// The common length of n rows read as PHYLIP interleaved with relaxed names
// and any number of columns, when every row has it.
std::optional<long long> interleavedLength(const Lines &lines, std::size_t begin, int n) {
  std::vector<long long> lengths(static_cast<std::size_t>(n), 0);
  std::size_t j = 0;
  for (std::size_t i = begin; i < lines.size(); ++i) {
    std::string_view text = lines[i].text;
    if (isBlank(text)) continue;
    const std::size_t row = j % lengths.size();
    if (j++ < lengths.size()) {
      if (isSpace(text.front())) return std::nullopt;
      text = firstWord(text).second;
    }
    for (char c : text) lengths[row] += isSpace(c) ? 0 : 1;
  }
  if (j == 0 || j % lengths.size() != 0 || lengths[0] == 0) return std::nullopt;
  for (long long k : lengths) {
    if (k != lengths[0]) return std::nullopt;
  }
  return lengths[0];
}

// When no layout fits a file with a header, a likelier cause than the
// readings' own faults: a second header (a file of replicates), or a header
// whose counts do not match the rows that are there.
std::optional<Problem> headerMismatch(const Lines &lines, std::size_t first, const Header &header) {
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    const auto again = parseHeader(lines[i].text, true);
    if (again && again->rows == header.rows && again->cols == header.cols) {
      return Problem{lines[i].number, "a second header line: the file holds several replicate alignments (as "
                                      "seqboot writes them); give it with --replicates, and the alignment itself "
                                      "as ALIGNMENT"};
    }
  }
  // The sequences of the first block: up to its first blank line, or every
  // line when there is none.
  int rows = 0;
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    if (!isBlank(lines[i].text)) {
      ++rows;
    } else if (rows > 0) {
      break;
    }
  }
  const int top = lines[first].number;
  if (rows >= 2 && rows != header.rows) {
    if (const auto length = interleavedLength(lines, first + 1, rows)) {
      return Problem{top, "the header announces " + counted(header.rows, "sequence") + ", but the file has " +
                              std::to_string(rows) + " (of " + counted(*length, "column") +
                              " each); the header's counts must match the file"};
    }
  }
  const auto length = interleavedLength(lines, first + 1, static_cast<int>(header.rows));
  if (length && *length != header.cols) {
    return Problem{top, "the header announces " + counted(header.cols, "column") + ", but each of the " +
                            std::to_string(header.rows) + " sequences has " + std::to_string(*length) +
                            "; the header's counts must match the file"};
  }
  return std::nullopt;
}

bool isPhylip(Format format) {
  return format == Format::Phylip || format == Format::PhylipInterleaved || format == Format::PhylipSequential;
}

bool nameMatches(const std::string &given, const std::string &expected) {
  if (given == expected) return true;
  // Strict PHYLIP names keep the first 10 characters of a longer name.
  return given.size() == 10 && expected.size() > 10 && expected.compare(0, 10, given) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Alignments
// ---------------------------------------------------------------------------

Alignment parseAlignment(std::string_view text, const std::string &source, const ReadOptions &options) {
  const Lines lines = splitLines(text);
  const std::size_t first = firstNonBlank(lines);
  if (first == lines.size()) fail(source, {0, "no alignment: the input is empty"});
  const Line &top = lines[first];

  Format format = options.format;
  if (format == Format::Auto) {
    if (startsFasta(top.text)) {
      format = Format::Fasta;
    } else if (looksLikeNexus(text)) {
      format = Format::Nexus;
    } else if (looksLikeClustal(text)) {
      format = Format::Clustal;
    } else if (!parseHeader(top.text, false)) {
      fail(source, {top.number, "cannot tell the format: expected a header line with the numbers of sequences "
                                "and columns (PHYLIP or the native layout), a FASTA '>' line, \"#NEXUS\" or "
                                "a CLUSTAL header"});
    }
  }

  std::optional<Reading> rd;
  if (format == Format::Fasta) {
    rd = readFasta(lines, options);
  } else if (format == Format::Nexus) {
    rd = readRawRows(readNexusRows(text, source), options, "NEXUS");
  } else if (format == Format::Clustal) {
    rd = readRawRows(readClustalRows(text, source), options, "Clustal");
  } else {
    const auto header = parseHeader(top.text, false);
    if (!header) {
      fail(source, {top.number, "expected a header line with the number of sequences and the number of columns"});
    }
    if (auto bad = checkHeader(*header, top.number)) fail(source, *bad);
    rd = readAfterHeader(lines, first + 1, lines.size(), static_cast<int>(header->rows), header->cols, options,
                         format, false);
    if (rd->failure && rd->failure->line != 0) {
      if (auto mismatch = headerMismatch(lines, first, *header)) fail(source, *mismatch);
    }
  }
  if (rd->failure) fail(source, *rd->failure);
  if (rd->badChar) fail(source, *rd->badChar);
  checkDistinctNames(*rd, source);
  return Alignment{std::move(rd->names), std::move(rd->rows)};
}

Alignment readAlignment(const std::string &path, const ReadOptions &options) {
  return parseAlignment(readSource(path), sourceName(path), options);
}

// ---------------------------------------------------------------------------
// Replicate files
// ---------------------------------------------------------------------------

std::vector<Replicate> parseReplicates(std::string_view text, const std::string &source,
                                       const ReadOptions &options, int expectedRows, int expectedCols,
                                       const std::vector<std::string> &alignmentNames) {
  const Lines lines = splitLines(text);
  const std::size_t first = firstNonBlank(lines);
  if (first == lines.size()) fail(source, {0, "no replicates: the input is empty"});
  const Line &top = lines[first];
  if (options.format == Format::Fasta || (options.format == Format::Auto && startsFasta(top.text))) {
    fail(source, {top.number, "replicate files are read in the native or PHYLIP layout, not FASTA"});
  }
  if (options.format == Format::Nexus || options.format == Format::Clustal) {
    fail(source, {0, "replicate files are read in the native or PHYLIP layout"});
  }
  const int n = expectedRows;
  const long long length = expectedCols;
  auto checkCounts = [&](const Line &line, const std::string &prefix) {
    const auto header = parseHeader(line.text, false);
    if (!header) {
      fail(source, {line.number, "expected a header line with the number of sequences and the number of columns"},
           prefix);
    }
    if (header->rows != n || header->cols != length) {
      fail(source, {line.number, "the header announces " + counted(header->rows, "sequence") + " of " +
                                     counted(header->cols, "column") + "; the alignment has " +
                                     counted(n, "sequence") + " of " + counted(length, "column")},
           prefix);
    }
  };
  checkCounts(top, "");

  // A line of exactly two integers starts a replicate of its own.
  std::vector<std::size_t> starts{first};
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    if (parseHeader(lines[i].text, true)) starts.push_back(i);
  }

  std::vector<Reading> readings;
  auto prefixOf = [](std::size_t k) { return "replicate " + std::to_string(k + 1) + ": "; };
  if (starts.size() > 1) {
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : lines.size();
      if (k > 0) checkCounts(lines[starts[k]], prefixOf(k));
      Reading rd = readAfterHeader(lines, starts[k] + 1, end, n, length, options, options.format, true);
      if (rd.failure) fail(source, *rd.failure, prefixOf(k));
      readings.push_back(std::move(rd));
    }
  } else {
    // One header: the replicates back to back in the native layout, or a
    // single replicate in any layout.
    std::optional<Problem> streamFailure;
    std::size_t failedAt = 0;
    if (!isPhylip(options.format)) {
      std::size_t i = first + 1;
      for (;;) {
        while (i < lines.size() && isBlank(lines[i].text)) ++i;
        if (i == lines.size()) break;
        Reading rd = readNative(lines, i, lines.size(), n, length, options, true);
        if (rd.failure) {
          streamFailure = rd.failure;
          failedAt = readings.size();
          break;
        }
        i = rd.next;
        readings.push_back(std::move(rd));
      }
      if (!streamFailure && readings.empty()) fail(source, {top.number, "no replicate after the header"});
    }
    if (streamFailure || isPhylip(options.format)) {
      Reading one = readAfterHeader(lines, first + 1, lines.size(), n, length, options,
                                    isPhylip(options.format) ? options.format : Format::Phylip, true);
      const bool useStream =
          options.format == Format::Native ||
          (streamFailure && one.failure && streamFailure->line >= one.failure->line);
      if (useStream) fail(source, *streamFailure, prefixOf(failedAt));
      if (one.failure) fail(source, *one.failure);
      readings.clear();
      readings.push_back(std::move(one));
    }
  }

  std::vector<Replicate> replicates;
  replicates.reserve(readings.size());
  const bool fromAlignment = !alignmentNames.empty();
  for (std::size_t k = 0; k < readings.size(); ++k) {
    Reading &rd = readings[k];
    if (rd.badChar) fail(source, *rd.badChar, prefixOf(k));
    for (std::size_t r = 0; r < rd.names.size(); ++r) {
      if (!rd.named[r]) continue;
      const std::string *expected = nullptr;
      if (fromAlignment) {
        if (r < alignmentNames.size()) expected = &alignmentNames[r];
      } else if (readings[0].named[r]) {
        expected = &readings[0].names[r];
      }
      if (expected != nullptr && !nameMatches(rd.names[r], *expected)) {
        fail(source, {rd.nameLine[r], "sequence " + std::to_string(r + 1) + " is named " + quoted(rd.names[r]) +
                                          " where " + (fromAlignment ? "the alignment" : "the first replicate") +
                                          " has " + quoted(*expected) +
                                          "; replicates keep the alignment's sequences in the same order"},
             prefixOf(k));
      }
    }
    replicates.push_back(Replicate{static_cast<int>(k), std::move(rd.rows)});
  }
  return replicates;
}

std::vector<Replicate> readReplicates(const std::string &path, const ReadOptions &options, int expectedRows,
                                      int expectedCols, const std::vector<std::string> &alignmentNames) {
  return parseReplicates(readSource(path), sourceName(path), options, expectedRows, expectedCols, alignmentNames);
}

// ---------------------------------------------------------------------------
// Bootstrap replicates
// ---------------------------------------------------------------------------

namespace {
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

std::uint64_t SplitMix64::mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::next() {
  state_ += kGolden;
  return mix(state_);
}

std::uint64_t Xoshiro256StarStar::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

std::uint32_t Xoshiro256StarStar::below(std::uint32_t n) {
  // Lemire, "Fast random integer generation in an interval" (2019): the
  // upper half of x * n is uniform in [0, n) once the few low halves that
  // would favour some values are drawn again.
  auto x = static_cast<std::uint32_t>(next() >> 32);
  std::uint64_t m = static_cast<std::uint64_t>(x) * n;
  auto low = static_cast<std::uint32_t>(m);
  if (low < n) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(0U - n) % n;  // 2^32 mod n
    while (low < threshold) {
      x = static_cast<std::uint32_t>(next() >> 32);
      m = static_cast<std::uint64_t>(x) * n;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<std::uint32_t>(m >> 32);
}

Xoshiro256StarStar bootstrapGenerator(std::uint64_t seed, std::uint64_t replicate) {
  // The outputs 4i+1 .. 4i+4 of SplitMix64 from state mix64(seed), reached
  // directly: its state after k steps is the start plus k times the constant.
  SplitMix64 stream(SplitMix64::mix(seed) + 4 * replicate * kGolden);
  std::array<std::uint64_t, 4> state{};
  for (auto &word : state) word = stream.next();
  return Xoshiro256StarStar(state);
}

std::vector<Replicate> makeBootstrapReplicates(const Alignment &alignment, int count, std::uint64_t seed) {
  if (count < 0) throw std::invalid_argument("a negative number of bootstrap replicates");
  if (alignment.rows.empty() || alignment.rows[0].empty()) {
    throw std::invalid_argument("bootstrap replicates of an alignment without columns");
  }
  const std::size_t ncols = alignment.rows[0].size();
  for (const auto &row : alignment.rows) {
    if (row.size() != ncols) throw std::invalid_argument("bootstrap replicates of rows of unequal lengths");
  }
  if (ncols > std::numeric_limits<std::uint32_t>::max()) throw std::invalid_argument("too many columns");
  std::vector<Replicate> replicates(static_cast<std::size_t>(count));
  std::vector<std::uint32_t> columns(ncols);
  for (int i = 0; i < count; ++i) {
    Xoshiro256StarStar gen = bootstrapGenerator(seed, static_cast<std::uint64_t>(i));
    for (auto &c : columns) c = gen.below(static_cast<std::uint32_t>(ncols));
    Replicate &rep = replicates[static_cast<std::size_t>(i)];
    rep.index = i;
    rep.rows.reserve(alignment.rows.size());
    for (const auto &row : alignment.rows) {
      std::string out(ncols, '-');
      for (std::size_t c = 0; c < ncols; ++c) out[c] = row[columns[c]];
      rep.rows.push_back(std::move(out));
    }
  }
  return replicates;
}

}  // namespace brenvik::driver

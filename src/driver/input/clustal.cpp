/*
 * Turns Clustal alignment text into raw rows: the names, the lines they first stood on, and the
 * sequence pieces of each block. A line splitter numbers the lines and feeds them to a reader,
 * which sees them only once the CLUSTAL header has been found. The reader keeps the state of the
 * current block between lines; its first block fixes the names and their order, and later blocks
 * must repeat both. Malformed input ends in an InputError that starts with the source and, where
 * there is one, the line number. The reader's finish must come last, since it closes a block that
 * no blank line ended.
 */
#include "driver/input/clustal.h"

#include <cstdio>
#include <vector>

#include "driver/alignment.h"  // InputError

namespace brenvik::driver {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

bool isBlank(std::string_view s) {
  for (char c : s) {
    if (!isSpace(c)) return false;
  }
  return true;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    const std::size_t b = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

bool isCount(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The cast to unsigned keeps bytes from 0x80 up out of the control range where char is signed, so
// UTF-8 names pass unchanged; a byte of 1 is shown as \x01.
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

// Reads the blocks after the header, one line at a time.
class ClustalReading {
 public:
  // Keeps a reference, so the source string must outlive the reader.
  explicit ClustalReading(const std::string &source) : source_(source) {}

  void line(std::string_view text, int number) {
    // The blank test comes first because front() needs a non-empty line.
    if (isBlank(text)) return endBlock();
    if (isSpace(text.front())) return conservation(text, number);
    sequence(text, number);
  }

  // Moves the rows out, so it can be called only once.
  RawRows finish(int lastLine) {
    endBlock();
    if (blocks_ == 0) fail(lastLine, "no sequence lines after the CLUSTAL header");
    return std::move(raw_);
  }

 private:
  [[noreturn]] void fail(int number, const std::string &problem) const {
    throw InputError(source_ + ":" + std::to_string(number) + ": " + problem);
  }

  void conservation(std::string_view text, int number) {
    for (char c : text) {
      if (!isSpace(c) && c != '*' && c != ':' && c != '.') {
        fail(number,
             "a line starting with a blank: expected a conservation line (only '*', ':', '.' and "
             "blanks) "
             "under a block; a sequence line starts with its name");
      }
    }
    if (inBlock_ == 0)
      fail(number, "a conservation line without a block of sequence lines above it");
    // The conservation line closes its block, so a sequence line right below it starts the next
    // one even without a blank line between.
    endBlock();
  }

  void sequence(std::string_view text, int number) {
    const std::vector<std::string_view> w = words(text);
    if (w.size() < 2)
      fail(number, "sequence line " + quoted(w[0]) + " without a sequence after the name");
    // A third word only has to be digits; its value is not used.
    if (w.size() > 3 || (w.size() == 3 && !isCount(w[2]))) {
      fail(number, "expected a name, a sequence and optionally a count of residues; found " +
                       std::to_string(w.size()) + " words");
    }
    const std::string_view name = w[0], piece = w[1];
    // A row is known by its position in the block. While blocks_ is 0 the names are still being
    // collected; afterwards the name at that position must match.
    std::size_t row = inBlock_;
    if (blocks_ == 0) {
      for (std::size_t r = 0; r < raw_.names.size(); ++r) {
        if (raw_.names[r] == name) {
          fail(number, "the name " + quoted(name) + " appears twice in the first block (lines " +
                           std::to_string(raw_.nameLines[r]) + " and " + std::to_string(number) +
                           "); blocks are separated by blank lines");
        }
      }
      raw_.names.emplace_back(name);
      raw_.nameLines.push_back(number);
    } else if (row >= raw_.names.size()) {
      fail(number, "block " + std::to_string(blocks_ + 1) + " has more lines than the " +
                       std::to_string(raw_.names.size()) + " sequences of the first block");
    } else if (name != raw_.names[row]) {
      fail(number, "expected sequence " + quoted(raw_.names[row]) + " (row " +
                       std::to_string(row + 1) + " of every block), found " + quoted(name));
    }
    // The first line of each block sets the width for that block alone, so a last block may be
    // narrower than the others.
    if (inBlock_ == 0) {
      blockWidth_ = piece.size();
      widthName_ = row;
    } else if (piece.size() != blockWidth_) {
      fail(number, "sequence " + quoted(name) + " has " + std::to_string(piece.size()) +
                       " characters in this block where " + quoted(raw_.names[widthName_]) +
                       " has " + std::to_string(blockWidth_));
    }
    raw_.pieces.push_back({row, number, std::string(piece)});
    ++inBlock_;
    lastLine_ = number;
  }

  void endBlock() {
    // Makes repeated calls harmless, such as for several blank lines in a row.
    if (inBlock_ == 0) return;
    // Only too few lines can show up here, as sequence() already refuses extra ones. With 3 names,
    // a second block ending after 2 lines gives "block 2 has 2 of the 3 sequences".
    if (blocks_ > 0 && inBlock_ != raw_.names.size()) {
      fail(lastLine_, "block " + std::to_string(blocks_ + 1) + " has " + std::to_string(inBlock_) +
                          " of the " + std::to_string(raw_.names.size()) +
                          " sequences of the first block");
    }
    ++blocks_;
    inBlock_ = 0;
  }

  const std::string &source_;
  RawRows raw_;
  std::size_t blocks_ = 0;   // blocks completed
  std::size_t inBlock_ = 0;  // sequence lines of the current block so far
  std::size_t blockWidth_ = 0;
  std::size_t widthName_ = 0;
  int lastLine_ = 0;
};

// Calls visit(text, number) for each line (without its line end).
template <typename Visit>
int forEachLine(std::string_view text, Visit visit) {
  // A UTF-8 byte order mark would otherwise hide the header word at the start of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line, ++number);
    // A final line without a newline is still visited, while a newline at the very end adds no
    // empty line: "a\nb" and "a\nb\n" both count 2.
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return number;
}

bool startsClustal(std::string_view line) { return line.substr(0, 7) == "CLUSTAL"; }

}  // namespace

// The first line that is not blank decides; text with none gives false.
bool looksLikeClustal(std::string_view text) {
  bool found = false, decided = false;
  forEachLine(text, [&](std::string_view line, int) {
    if (decided || isBlank(line)) return;
    decided = true;
    found = startsClustal(line);
  });
  return found;
}

RawRows readClustalRows(std::string_view text, const std::string &source) {
  ClustalReading reading(source);
  bool header = false;
  const int last = forEachLine(text, [&](std::string_view line, int number) {
    if (header) return reading.line(line, number);
    if (isBlank(line)) return;
    if (!startsClustal(line)) {
      throw InputError(source + ":" + std::to_string(number) +
                       ": expected the Clustal header line, starting with \"CLUSTAL\"");
    }
    header = true;
  });
  // Reached for text of blank lines only as well as for empty text, since any other first line has
  // already thrown.
  if (!header) throw InputError(source + ": no alignment: the input is empty");
  return reading.finish(last);
}

}  // namespace brenvik::driver

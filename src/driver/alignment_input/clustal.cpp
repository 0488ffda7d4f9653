/*
 * Reads Clustal text in one forward pass. readClustalRows finds the header, hands each later line
 * to a ClustalReading and calls finish once at the end. The reader sorts lines into blanks,
 * conservation lines and sequence lines, checks each sequence line against the names of the first
 * block, and stores its piece with row and line number. The first problem throws, so a caller
 * never gets part of an alignment.
 */
#include "driver/alignment_input/clustal.h"

#include <vector>

#include "driver/alignment_input/alignment.h"  // InputError
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver {

namespace {

using input::isBlank;
using input::isSpace;
using input::quoted;

// The words are views into s and stay valid only as long as its text does.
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

// Looks at the digits without converting them, so a count of any length passes without overflow.
bool isCount(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Reads the blocks after the header, one line at a time.
class ClustalReading {
 public:
  explicit ClustalReading(const std::string &source) : source_(source) {}

  void line(std::string_view text, int number) {
    // Tested first because front() needs a character. Several blank lines in a row are fine:
    // endBlock does nothing when no block is open.
    if (isBlank(text)) return endBlock();
    if (isSpace(text.front())) return conservation(text, number);
    sequence(text, number);
  }

  RawRows finish(int lastLine) {
    // The last block may run to the end of the text without a blank line. It must be closed before
    // blocks_ is tested, or a file with a single block would count as having none.
    endBlock();
    if (blocks_ == 0) fail(lastLine, "no sequence lines after the CLUSTAL header");
    // Moves the rows out, so the reader is not to be used afterwards.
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
    // Closes the block, so the next one may follow without a blank line, while a second
    // conservation line right below is refused.
    endBlock();
  }

  void sequence(std::string_view text, int number) {
    const std::vector<std::string_view> w = words(text);
    if (w.size() < 2)
      fail(number, "sequence line " + quoted(w[0]) + " without a sequence after the name");
    // "a ACGT 4" passes and its count is dropped; "a ACGT ACGT" is refused because the third word
    // is not a number.
    if (w.size() > 3 || (w.size() == 3 && !isCount(w[2]))) {
      fail(number, "expected a name, a sequence and optionally a count of residues; found " +
                       std::to_string(w.size()) + " words");
    }
    const std::string_view name = w[0], piece = w[1];
    // The position in the block decides the row; the name only has to confirm it.
    std::size_t row = inBlock_;
    // blocks_ stays 0 until the first block is closed, so these lines define the names. A repeated
    // name here often means that the blank line between two blocks is absent.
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
    if (inBlock_ == 0) {
      // The width is set anew for each block, so blocks of 60, 60 and 12 columns are accepted.
      blockWidth_ = piece.size();
      widthName_ = row;
    } else if (piece.size() != blockWidth_) {
      fail(number, "sequence " + quoted(name) + " has " + std::to_string(piece.size()) +
                       " characters in this block where " + quoted(raw_.names[widthName_]) +
                       " has " + std::to_string(blockWidth_));
    }
    raw_.pieces.push_back({row, number, std::string(piece)});
    ++inBlock_;
    // Kept so that a block with too few lines is reported at its last sequence line, not at the
    // line that closed it.
    lastLine_ = number;
  }

  void endBlock() {
    if (inBlock_ == 0) return;
    // The first block sets the number of rows and has nothing to match. Surplus lines were refused
    // in sequence(), so a mismatch here means too few.
    if (blocks_ > 0 && inBlock_ != raw_.names.size()) {
      fail(lastLine_, "block " + std::to_string(blocks_ + 1) + " has " + std::to_string(inBlock_) +
                          " of the " + std::to_string(raw_.names.size()) +
                          " sequences of the first block");
    }
    ++blocks_;
    inBlock_ = 0;
  }

  // Held by reference: the string must outlive the reader.
  const std::string &source_;
  RawRows raw_;
  std::size_t blocks_ = 0;   // blocks completed
  std::size_t inBlock_ = 0;  // sequence lines of the current block so far
  std::size_t blockWidth_ = 0;
  std::size_t widthName_ = 0;
  int lastLine_ = 0;
};

// Matches upper case only. A line shorter than seven characters gives a shorter substr and simply
// does not match.
bool startsClustal(std::string_view line) { return line.substr(0, 7) == "CLUSTAL"; }

}  // namespace

bool looksLikeClustal(std::string_view text) {
  const input::Lines lines = input::splitLines(text);
  const std::size_t first = input::firstNonBlank(lines);
  return first < lines.size() && startsClustal(lines[first].text);
}

RawRows readClustalRows(std::string_view text, const std::string &source) {
  const input::Lines lines = input::splitLines(text);
  const std::size_t first = input::firstNonBlank(lines);
  if (first == lines.size()) throw InputError(source + ": no alignment: the input is empty");
  if (!startsClustal(lines[first].text)) {
    throw InputError(source + ":" + std::to_string(lines[first].number) +
                     ": expected the Clustal header line, starting with \"CLUSTAL\"");
  }
  ClustalReading reading(source);
  for (std::size_t i = first + 1; i < lines.size(); ++i)
    reading.line(lines[i].text, lines[i].number);
  // A header was found, so lines is not empty and back() is valid.
  return reading.finish(lines.back().number);
}

}  // namespace brenvik::driver

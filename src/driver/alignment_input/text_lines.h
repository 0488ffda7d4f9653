// Lines of a text input and the small text helpers that the readers share:
// blanks, words, and the quoting of names and characters in messages.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_TEXT_LINES_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_TEXT_LINES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvik::driver::input {

struct Line {
  std::string_view text;  // without its line end ("\n", "\r\n" or "\r" alone)
  int number;             // from 1
};
using Lines = std::vector<Line>;

// The lines of `text`, without their line ends (LF, CRLF, or CR alone as old
// Mac editors write them); a UTF-8 byte order mark at the start is skipped.
// The views point into `text`.
Lines splitLines(std::string_view text);

// Space and tab: the only blanks inside a line.
bool isSpace(char c);
bool isBlank(std::string_view s);
std::string_view trim(std::string_view s);

// Splits off the first word (a run of characters other than space and tab).
std::pair<std::string_view, std::string_view> firstWord(std::string_view s);

// "1 character", "2 characters".
std::string counted(long long n, const std::string &noun);

// Items as a sentence lists them: "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string> &items);

// A name in a message, between double quotes. Control bytes (a zero byte
// would cut the message short where it is printed) are shown as \xNN.
std::string quoted(std::string_view s);

// A character as a reader shows it: 'X' when printable, else its byte value.
std::string shown(char c);

// The position of the first line that is not blank (lines.size() if none).
std::size_t firstNonBlank(const Lines &lines);

}  // namespace brenvik::driver::input

#endif

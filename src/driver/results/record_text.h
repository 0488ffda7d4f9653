// What the run's record files (results.txt, the alignment's checkpoint) share
// in reading their text: lines of fields split on single blanks, numbers read
// strictly in range, digests, and "key value" header lines. Internal to
// src/driver/results.
#ifndef BRENVIK_DRIVER_RESULTS_RECORD_TEXT_H
#define BRENVIK_DRIVER_RESULTS_RECORD_TEXT_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenvik::driver::record_text {

// A fault of the line being read; the reader adds the file and the line.
class LineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits on single blanks; an empty field (two blanks in a row, a blank at
// either end) is kept as an empty text, so the caller refuses it.
std::vector<std::string> fields(const std::string &line);

// A decimal number, digits only (a '-' first allowed), from low to high.
bool parseInt(const std::string &text, long long low, long long high, long long &value);

// 16 lower-case hexadecimal digits, as digestText writes them.
bool isDigest(const std::string &text);

// The complete lines of a text (each ended by "\n"), and the length of the
// text up to the last line end; a last piece without one is left out.
struct Lines {
  std::vector<std::string> lines;
  std::size_t keptBytes = 0;
  bool torn = false;  // a last piece without its line end was left out
};
Lines splitLines(const std::string &text);

// "cannot <what> <path>: <the system's words for errno>".
std::string systemError(const std::string &what, const std::string &path);

// The whole content of a file; false (errno set) when it cannot be read.
bool readWholeFile(const std::string &path, std::string &text);

// Header lines, from lines[next] on: a key, then one blank, then the value
// (the rest of the line).
struct HeaderReader {
  const std::vector<std::string> &lines;
  std::size_t next = 1;

  // Whether the next line is a complete line of `key`.
  bool has(const char *key) const;
  // The value of the next line, which must be of `key`.
  std::string value(const char *key);
  // Its value as a number from low to high.
  long long number(const char *key, long long low, long long high);
};

}  // namespace brenvik::driver::record_text

#endif

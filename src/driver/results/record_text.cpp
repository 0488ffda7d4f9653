/*
 * Splits text into lines and fields and reads "key value" lines strictly, in the order the caller
 * asks for them. HeaderReader's `next` is the shared place: a successful read moves it on by one
 * line, and a failed one leaves it at the faulty line, so that callers can report where the fault
 * is.
 */
#include "driver/results/record_text.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace brenvik::driver::record_text {

// Blanks are not merged: "a  b" gives "a", "" and "b", and an empty line gives one empty field, so
// f[0] exists for every line.
std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    out.push_back(
        line.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return out;
}

// The whole text must be the number: "5x", " 5" and "+5" all fail. `value` may be overwritten even
// when the range check then returns false.
bool parseInt(const std::string &text, long long low, long long high, long long &value) {
  if (text.empty()) return false;
  const char *first = text.data();
  const char *last = first + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && value >= low && value <= high;
}

bool isDigest(const std::string &text) {
  if (text.size() != 16) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "ab\ncd" gives the line "ab", torn set and keptBytes 3; the unfinished "cd" is not among the
// lines.
Lines splitLines(const std::string &text) {
  Lines out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t eol = text.find('\n', start);
    if (eol == std::string::npos) {
      out.torn = true;
      break;
    }
    out.lines.push_back(text.substr(start, eol - start));
    start = eol + 1;
    out.keptBytes = start;
  }
  return out;
}

std::string systemError(const std::string &what, const std::string &path) {
  return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

bool readWholeFile(const std::string &path, std::string &text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream read;
  // An empty file sets the fail state on `read`, not on `in`, so it still counts as read and gives
  // an empty text.
  read << in.rdbuf();
  if (in.bad()) return false;
  text = read.str();
  return true;
}

bool HeaderReader::has(const char *key) const {
  if (next >= lines.size()) return false;
  const std::size_t n = std::strlen(key);
  // The blank after the key keeps a longer word that merely starts with it from matching.
  return lines[next].compare(0, n, key) == 0 && lines[next].size() > n && lines[next][n] == ' ';
}

std::string HeaderReader::value(const char *key) {
  if (next >= lines.size()) throw LineError(std::string("the header ends before '") + key + "'");
  const std::string &line = lines[next];
  const std::size_t n = std::strlen(key);
  if (line.compare(0, n, key) != 0 || line.size() <= n + 1 || line[n] != ' ') {
    throw LineError(std::string("expected '") + key + " ...'");
  }
  ++next;
  return line.substr(n + 1);
}

long long HeaderReader::number(const char *key, long long low, long long high) {
  const std::string v = value(key);
  long long out = 0;
  if (!parseInt(v, low, high, out)) {
    // Undoes the step value() made, so `next` is back on the line with the bad number.
    --next;
    throw LineError(std::string("'") + key + "' needs a number from " + std::to_string(low) +
                    " to " + std::to_string(high));
  }
  return out;
}

}  // namespace brenvik::driver::record_text

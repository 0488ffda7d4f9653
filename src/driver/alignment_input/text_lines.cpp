/*
 * Cuts text into numbered lines and supplies small helpers for scanning them and wording messages.
 * The line and word functions return views without copying, so the original text must outlive
 * them; the message helpers build new strings.
 */
#include "driver/alignment_input/text_lines.h"

#include <cstdio>

namespace brenvik::driver::input {

Lines splitLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Lines lines;
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    lines.push_back(
        {text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos),
         ++number});
    if (end == std::string_view::npos) break;
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// An empty string counts as blank.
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

// The rest keeps its leading blanks: "  ab cd" gives "ab" and " cd". With no word, both parts are
// empty.
std::pair<std::string_view, std::string_view> firstWord(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && isSpace(s[b])) ++b;
  std::size_t e = b;
  while (e < s.size() && !isSpace(s[e])) ++e;
  return {s.substr(b, e - b), s.substr(e)};
}

std::string counted(long long n, const std::string &noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string listed(const std::vector<std::string> &items) {
  std::string out;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out += k + 1 == items.size() ? " and " : ", ";
    out += items[k];
  }
  return out;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Unsigned, so that bytes from 0x80 up are not taken for control bytes and UTF-8 names pass
    // through whole.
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

std::string shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Only one byte is at hand, so part of a multi-byte character is shown by value, such as byte
  // 0xC3.
  if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
  return buf;
}

std::size_t firstNonBlank(const Lines &lines) {
  std::size_t i = 0;
  while (i < lines.size() && isBlank(lines[i].text)) ++i;
  return i;
}

}  // namespace brenvik::driver::input

#include "driver/output/text_markup.h"

#include <charconv>

namespace brenvik::driver {

std::string pictureNumber(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  std::string s(buf, r.ptr);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

namespace {

// Reads one code point of `s` at `i` and advances `i`. A byte that does not
// start a valid UTF-8 sequence is one ISO 8859-1 character.
char32_t nextCodePoint(std::string_view s, std::size_t &i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  int extra = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, c = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, c = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, c = b0 & 0x07, least = 0x10000;
  } else {
    ++i;
    return b0;
  }
  if (i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return b0;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return b0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return b0;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

void appendUtf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Upper bound of a glyph's advance, in font sizes, over DejaVu Sans and
// Verdana (the widest of the faces asked for; Arial, Helvetica and Liberation
// Sans are narrower): digits 0.636, lowercase 0.633 but m 0.974 and w 0.818,
// capitals 0.79 but M 0.863 and W 0.989, '%' 1.077.
double glyphBound(char32_t c) {
  if (c == ' ') return 0.36;
  if (c >= '0' && c <= '9') return 0.64;
  if (c >= 'a' && c <= 'z') return c == 'm' ? 1.0 : c == 'w' ? 0.85 : 0.64;
  if (c >= 'A' && c <= 'Z') return c == 'W' ? 1.0 : c == 'M' ? 0.9 : 0.8;
  if (c == '%' || c == '@') return 1.1;
  if (c < 0x20 || c == 0x7F) return 1.1;  // shown as U+FFFD
  if (c < 0x80) return 0.85;
  return 1.1;  // accented letters, other scripts, wide characters
}

}  // namespace

double textWidthBound(std::string_view text, double fontSize) {
  double em = 0;
  for (std::size_t i = 0; i < text.size();) em += glyphBound(nextCodePoint(text, i));
  return em * fontSize;
}

std::string markupText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = nextCodePoint(text, i);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || (c >= 0x80 && c < 0xA0) ||
            c == 0xFFFE || c == 0xFFFF) {
          appendUtf8(out, 0xFFFD);
        } else {
          appendUtf8(out, c);
        }
    }
  }
  return out;
}

}  // namespace brenvik::driver

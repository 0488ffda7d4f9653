#include "driver/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace brenvik::driver {
namespace {

// Sizes in pixels.
constexpr double kNameFont = 13;
constexpr double kSupportFont = 11;
constexpr double kCaptionFont = 12.5;
constexpr double kMargin = 24;
constexpr double kMinSpacing = 48;     // between neighbouring copies
constexpr double kMaxAcross = 120;     // widest spacing made for names written across
constexpr double kRowGap = 64;         // between two rows
constexpr double kBandEnd = 13;        // a band ends this far from a row's centre line
constexpr double kBandStroke = 6;      // outline of a band (so a one-copy band has width)
constexpr double kDotOwn = 4.5;        // radius of a copy's dot on the row of its node
constexpr double kDotPassing = 2.5;    // radius elsewhere
constexpr double kStub = 18;           // line above the ancestral copy
constexpr double kLabelGap = 3;        // between a dot and its support label
constexpr double kNameGap = 8;         // between a leaf's dot and its name
constexpr double kCaptionGap = 22;     // between the names and the caption
constexpr double kCaptionLine = 1.45;  // caption line height, in font sizes
constexpr double kMinCaptionWidth = 560;
// Vertical extent of a line of text around its baseline, in font sizes: the
// ascent and descent of the widest-set faces asked for.
constexpr double kAscent = 1.0;
constexpr double kDescent = 0.25;
// Half the cap height: lowering the baseline by this centres digits and
// capitals on a line.
constexpr double kHalfCap = 0.36;

const char *const kFontFamily =
    "DejaVu Sans, Verdana, Arial, Helvetica, Liberation Sans, sans-serif";
// Band colours (Okabe and Ito's palette, readable by colour-blind readers).
const char *const kBandColours[] = {"#0072B2", "#E69F00", "#009E73",
                                    "#CC79A7", "#56B4E9", "#D55E00"};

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

std::string num(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  std::string s(buf, r.ptr);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

std::string plural(std::size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Words of `text` in lines no wider than `width` at `font` (a word wider than
// that gets a line of its own).
std::vector<std::string> wrapWords(const std::string &text, double width, double font) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t j = std::min(text.find(' ', i), text.size());
    const std::string word = text.substr(i, j - i);
    i = j + 1;
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && textWidthBound(longer, font) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> captionParagraphs(const RunFacts &f, bool anySupport) {
  std::vector<std::string> p;
  p.push_back(
      "Parsimony score " + std::to_string(f.score) + ": " +
      plural(f.bestTrees, "most parsimonious rooted tree", "most parsimonious rooted trees") +
      ", " + plural(f.distinctTrees, "distinct unrooted tree.", "distinct unrooted trees.") +
      (f.bestTrees > 1 ? " Drawn: the first." : ""));
  std::string support;
  if (f.replicates == 0) {
    support = "No replicates: no support values.";
  } else {
    support =
        "Support from " + plural(static_cast<std::size_t>(f.replicates), "replicate", "replicates");
    support += f.seed ? ", bootstrap seed " + std::to_string(*f.seed) + "." : " read from a file.";
    if (anySupport) support += " Numbers: percent of replicates supporting the node.";
  }
  p.push_back(support);
  p.push_back(
      "Read downwards: each coloured band is one tandem duplication; it leaves the block of "
      "adjacent "
      "copies it duplicates and splits into their first and second copies.");
  return p;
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

std::string supportText(double percent) {
  return std::to_string(static_cast<int>(std::lround(percent)));
}

std::vector<std::optional<double>> supportOfNodeLabels(const std::vector<std::string> &labels) {
  std::vector<std::optional<double>> support(labels.size());
  for (std::size_t v = 0; v < labels.size(); ++v) {
    const std::string &s = labels[v];
    if (s.empty()) continue;
    double value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !(value >= 0 && value <= 100)) {
      throw std::invalid_argument("support label \"" + s + "\" of slot " + std::to_string(v) +
                                  " is not a percent from 0 to 100");
    }
    support[v] = value;
  }
  return support;
}

HistoryPicture drawHistory(const PictureInput &input) {
  const int n = static_cast<int>(input.names.size());
  if (n < 2) throw std::invalid_argument("a picture needs at least 2 sequence names");
  const std::size_t slots = static_cast<std::size_t>(2 * n - 1);
  if (!input.support.empty() && input.support.size() != slots) {
    throw std::invalid_argument("support for " + std::to_string(input.support.size()) +
                                " slots, the tree has " + std::to_string(slots));
  }
  for (std::size_t v = 0; v < input.support.size(); ++v) {
    if (!input.support[v]) continue;
    if (!(*input.support[v] >= 0 && *input.support[v] <= 100)) {
      throw std::invalid_argument("support of slot " + std::to_string(v) +
                                  " is not a percent from 0 to 100");
    }
    if (v >= static_cast<std::size_t>(n - 1)) {
      throw std::invalid_argument("support given for leaf slot " + std::to_string(v));
    }
  }

  HistoryPicture pic;
  pic.history = recoverHistory(input.tree, n);
  const DuplicationHistory &h = pic.history;
  const int rows = static_cast<int>(h.rows.size());
  const int last = rows - 1;

  // Names across when they fit between neighbours, else upwards.
  double widestName = 0;
  for (const std::string &name : input.names)
    widestName = std::max(widestName, textWidthBound(name, kNameFont));
  const bool across = widestName + 10 <= kMaxAcross;
  const double spacing = across ? std::max(kMinSpacing, widestName + 10) : kMinSpacing;
  // Room left of the leftmost copy: its support label; right of the
  // rightmost: half a name written across.
  const double supportRoom = kDotOwn + kLabelGap + textWidthBound("100", kSupportFont) + 4;
  const double leftRoom = std::max(supportRoom, across ? spacing / 2 : kNameFont);
  const double rightRoom = across ? spacing / 2 : kNameFont;
  const double drawingWidth = leftRoom + spacing * (n - 1) + rightRoom;

  // Caption lines, wrapped to the picture's width.
  bool anySupport = false;
  for (const auto &s : input.support) anySupport = anySupport || s.has_value();
  const double innerWidth = std::max(drawingWidth, kMinCaptionWidth);
  std::vector<std::string> captionLines;
  double captionWidth = 0;
  for (const std::string &para : captionParagraphs(input.facts, anySupport)) {
    for (const std::string &line : wrapWords(para, innerWidth, kCaptionFont)) {
      captionLines.push_back(line);
      captionWidth = std::max(captionWidth, textWidthBound(line, kCaptionFont));
    }
  }
  pic.width = std::ceil(2 * kMargin + std::max(innerWidth, captionWidth));
  const double x0 = kMargin + (pic.width - 2 * kMargin - drawingWidth) / 2 + leftRoom;

  // Rows: the observed copies evenly spaced, then upwards.
  pic.rowY.resize(static_cast<std::size_t>(rows));
  for (int s = 0; s < rows; ++s)
    pic.rowY[static_cast<std::size_t>(s)] = kMargin + kStub + s * kRowGap;
  pic.rowX.resize(static_cast<std::size_t>(rows));
  for (int q = 0; q < n; ++q) pic.rowX[static_cast<std::size_t>(last)].push_back(x0 + q * spacing);
  for (int s = last - 1; s >= 0; --s) {
    const std::vector<double> &below = pic.rowX[static_cast<std::size_t>(s + 1)];
    const DuplicationEvent &e = h.events[static_cast<std::size_t>(s)];
    std::vector<double> &above = pic.rowX[static_cast<std::size_t>(s)];
    for (int q = 0; q < static_cast<int>(h.rows[static_cast<std::size_t>(s)].size()); ++q) {
      if (q < e.first) {
        above.push_back(below[static_cast<std::size_t>(q)]);
      } else if (q < e.first + e.length) {
        above.push_back(
            (below[static_cast<std::size_t>(q)] + below[static_cast<std::size_t>(q + e.length)]) /
            2);
      } else {
        above.push_back(below[static_cast<std::size_t>(q + e.length)]);
      }
    }
  }
  // Where each slot is drawn and the rows it lives through.
  std::vector<double> slotX(slots, 0);
  std::vector<int> bornAt(slots, -1), endsAt(slots, -1);
  for (int s = 0; s < rows; ++s) {
    const std::vector<int> &row = h.rows[static_cast<std::size_t>(s)];
    for (std::size_t q = 0; q < row.size(); ++q) {
      const std::size_t v = static_cast<std::size_t>(row[q]);
      slotX[v] = pic.rowX[static_cast<std::size_t>(s)][q];
      if (bornAt[v] < 0) bornAt[v] = s;
      endsAt[v] = s;
    }
  }

  std::string svgEvents, svgCopies, svgTexts;
  // Events: two bands from the duplicated block to its first and second copies.
  for (int s = 0; s < last; ++s) {
    const DuplicationEvent &e = h.events[static_cast<std::size_t>(s)];
    const std::vector<double> &up = pic.rowX[static_cast<std::size_t>(s)];
    const std::vector<double> &down = pic.rowX[static_cast<std::size_t>(s + 1)];
    const double yTop = pic.rowY[static_cast<std::size_t>(s)] + kBandEnd;
    const double yBottom = pic.rowY[static_cast<std::size_t>(s + 1)] - kBandEnd;
    const double a = up[static_cast<std::size_t>(e.first)];
    const double b = up[static_cast<std::size_t>(e.first + e.length - 1)];
    const char *colour = kBandColours[static_cast<std::size_t>(s) % std::size(kBandColours)];
    svgEvents += "<g class=\"event\" data-step=\"" + std::to_string(s + 1) + "\" data-first=\"" +
                 std::to_string(e.first) + "\" data-length=\"" + std::to_string(e.length) +
                 "\" fill=\"" + colour + "\" stroke=\"" + colour + "\" opacity=\"0.6\">";
    for (int half = 0; half < 2; ++half) {
      const double c = down[static_cast<std::size_t>(e.first + half * e.length)];
      const double d = down[static_cast<std::size_t>(e.first + half * e.length + e.length - 1)];
      svgEvents += "<polygon points=\"" + num(a) + "," + num(yTop) + " " + num(b) + "," +
                   num(yTop) + " " + num(d) + "," + num(yBottom) + " " + num(c) + "," +
                   num(yBottom) + "\"/>";
    }
    svgEvents += "</g>\n";
  }
  // Copies: a line through the rows each lives in, a dot on each row.
  for (std::size_t v = 0; v < slots; ++v) {
    const double x = slotX[v];
    const bool leaf = h.duplicatedAt[v] < 0;
    const double yFrom = bornAt[v] == 0 ? pic.rowY[0] - kStub
                                        : pic.rowY[static_cast<std::size_t>(bornAt[v])] - kBandEnd;
    const double yTo = leaf ? pic.rowY[static_cast<std::size_t>(last)]
                            : pic.rowY[static_cast<std::size_t>(endsAt[v])] + kBandEnd;
    svgCopies += "<line x1=\"" + num(x) + "\" y1=\"" + num(yFrom) + "\" x2=\"" + num(x) +
                 "\" y2=\"" + num(yTo) + "\"/>";
    for (int s = bornAt[v]; s <= endsAt[v]; ++s) {
      const bool own = s == endsAt[v];
      const double r = own ? kDotOwn : kDotPassing;
      const double y = pic.rowY[static_cast<std::size_t>(s)];
      svgCopies += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\"" +
                   (own ? "" : " fill=\"#999\"") + " stroke=\"none\"/>";
      pic.dots.push_back({x - r, y - r, x + r, y + r});
    }
    svgCopies += "\n";
  }

  // Support labels, left of the node's dot on its row.
  for (std::size_t v = 0; v < input.support.size(); ++v) {
    if (!input.support[v]) continue;
    const std::string text = supportText(*input.support[v]);
    const double right = slotX[v] - kDotOwn - kLabelGap;
    const double baseline = pic.rowY[static_cast<std::size_t>(endsAt[v])] + kHalfCap * kSupportFont;
    const double w = textWidthBound(text, kSupportFont);
    pic.texts.push_back({PlacedText::Kind::Support,
                         text,
                         {right - w, baseline - kAscent * kSupportFont, right,
                          baseline + kDescent * kSupportFont}});
    svgTexts += "<text class=\"support\" data-slot=\"" + std::to_string(v) + "\" x=\"" +
                num(right) + "\" y=\"" + num(baseline) + "\" text-anchor=\"end\" font-size=\"" +
                num(kSupportFont) + "\" fill=\"#333\">" + text + "</text>\n";
  }

  // Names below the observed copies.
  const double yLast = pic.rowY[static_cast<std::size_t>(last)];
  const double nameTop = yLast + kDotOwn + kNameGap;
  double namesBottom = nameTop;
  for (int q = 0; q < n; ++q) {
    const std::string &name = input.names[static_cast<std::size_t>(q)];
    const double x = pic.rowX[static_cast<std::size_t>(last)][static_cast<std::size_t>(q)];
    const double w = textWidthBound(name, kNameFont);
    if (across) {
      const double baseline = nameTop + kAscent * kNameFont;
      pic.texts.push_back({PlacedText::Kind::Name,
                           name,
                           {x - w / 2, nameTop, x + w / 2, baseline + kDescent * kNameFont}});
      namesBottom = std::max(namesBottom, baseline + kDescent * kNameFont);
      svgTexts += "<text class=\"name\" x=\"" + num(x) + "\" y=\"" + num(baseline) +
                  "\" text-anchor=\"middle\" font-size=\"" + num(kNameFont) + "\">" +
                  markupText(name) + "</text>\n";
    } else {
      // Turned a quarter left about its anchor: the text reads upwards and
      // hangs below the anchor, the line's ascent to the left.
      const double ax = x + kHalfCap * kNameFont;
      pic.texts.push_back(
          {PlacedText::Kind::Name,
           name,
           {ax - kAscent * kNameFont, nameTop, ax + kDescent * kNameFont, nameTop + w}});
      namesBottom = std::max(namesBottom, nameTop + w);
      svgTexts += "<text class=\"name\" x=\"" + num(ax) + "\" y=\"" + num(nameTop) +
                  "\" transform=\"rotate(-90 " + num(ax) + " " + num(nameTop) +
                  ")\" text-anchor=\"end\" font-size=\"" + num(kNameFont) + "\">" +
                  markupText(name) + "</text>\n";
    }
  }

  // Caption.
  double y = namesBottom + kCaptionGap;
  for (const std::string &line : captionLines) {
    const double baseline = y + kAscent * kCaptionFont;
    const double w = textWidthBound(line, kCaptionFont);
    pic.texts.push_back({PlacedText::Kind::Caption,
                         line,
                         {kMargin, y, kMargin + w, baseline + kDescent * kCaptionFont}});
    svgTexts += "<text class=\"caption\" x=\"" + num(kMargin) + "\" y=\"" + num(baseline) +
                "\" font-size=\"" + num(kCaptionFont) + "\" fill=\"#222\">" + markupText(line) +
                "</text>\n";
    y += kCaptionLine * kCaptionFont;
  }
  pic.height = std::ceil(y + kMargin);

  const std::string w = num(pic.width), hgt = num(pic.height);
  pic.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"duplication-history\" width=\"" + w +
            "\" height=\"" + hgt + "\" viewBox=\"0 0 " + w + " " + hgt + "\" font-family=\"" +
            kFontFamily + "\">\n<title>Duplication history of " + std::to_string(n) +
            " tandem copies</title>\n" + "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n" +
            "<g class=\"events\" stroke-width=\"" + num(kBandStroke) +
            "\" stroke-linejoin=\"round\">\n" + svgEvents +
            "</g>\n<g class=\"copies\" stroke=\"#333\" stroke-width=\"1.6\" fill=\"#222\">\n" +
            svgCopies + "</g>\n<g class=\"labels\" fill=\"#000\">\n" + svgTexts + "</g>\n</svg>\n";
  return pic;
}

std::string historySvg(const PictureInput &input) { return drawHistory(input).svg; }

}  // namespace brenvik::driver

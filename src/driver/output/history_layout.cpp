#include "driver/output/history_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>

#include "driver/output/text_markup.h"

namespace brenvik::driver {
namespace {

// Sizes in pixels.
constexpr double kMargin = 24;
constexpr double kMinSpacing = 48;     // between neighbouring copies
constexpr double kMaxAcross = 120;     // widest spacing made for names written across
constexpr double kRowGap = 64;         // between two rows
constexpr double kBandEnd = 13;        // a band ends this far from a row's centre line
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

std::size_t at(int i) { return static_cast<std::size_t>(i); }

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

void checkInput(const PictureInput &input) {
  const int n = static_cast<int>(input.names.size());
  if (n < 2) throw std::invalid_argument("a picture needs at least 2 sequence names");
  const std::size_t slots = at(2 * n - 1);
  if (!input.support.empty() && input.support.size() != slots) {
    throw std::invalid_argument("support for " + std::to_string(input.support.size()) +
                                " slots, the tree has " + std::to_string(slots));
  }
  for (std::size_t v = 0; v < input.support.size(); ++v) {
    if (input.support[v] && v >= at(n - 1))
      throw std::invalid_argument("support given for leaf slot " + std::to_string(v));
  }
}

// How the observed copies are spaced: names written across when they fit
// between neighbours, else upwards; room left of the leftmost copy for its
// support label, right of the rightmost for half a name written across.
struct Spacing {
  bool across = false;
  double spacing = 0;
  double leftRoom = 0;
  double drawingWidth = 0;
};

Spacing spacingOf(const std::vector<std::string> &names) {
  const int n = static_cast<int>(names.size());
  double widestName = 0;
  for (const std::string &name : names) {
    widestName = std::max(widestName, textWidthBound(name, kNameFont));
  }
  Spacing s;
  s.across = widestName + 10 <= kMaxAcross;
  s.spacing = s.across ? std::max(kMinSpacing, widestName + 10) : kMinSpacing;
  const double supportRoom = kDotOwn + kLabelGap + textWidthBound("100", kSupportFont) + 4;
  s.leftRoom = std::max(supportRoom, s.across ? s.spacing / 2 : kNameFont);
  const double rightRoom = s.across ? s.spacing / 2 : kNameFont;
  s.drawingWidth = s.leftRoom + s.spacing * (n - 1) + rightRoom;
  return s;
}

// Caption lines, wrapped to the picture's width; the picture's width.
std::vector<std::string> captionLines(const PictureInput &input, double drawingWidth,
                                      double &width) {
  bool anySupport = false;
  for (const auto &s : input.support) anySupport = anySupport || s.has_value();
  const double innerWidth = std::max(drawingWidth, kMinCaptionWidth);
  std::vector<std::string> lines;
  double captionWidth = 0;
  for (const std::string &para : captionParagraphs(input.facts, anySupport)) {
    for (const std::string &line : wrapWords(para, innerWidth, kCaptionFont)) {
      lines.push_back(line);
      captionWidth = std::max(captionWidth, textWidthBound(line, kCaptionFont));
    }
  }
  width = std::ceil(2 * kMargin + std::max(innerWidth, captionWidth));
  return lines;
}

// The rows: the observed copies evenly spaced from x0; going up, copies that
// an event leaves alone keep their place and a duplicated copy sits halfway
// between its two copies.
void placeRows(HistoryLayout &lay, int n, double x0, double spacing) {
  const DuplicationHistory &h = lay.history;
  const int rows = static_cast<int>(h.rows.size());
  const int last = rows - 1;
  lay.rowY.resize(at(rows));
  for (int s = 0; s < rows; ++s) lay.rowY[at(s)] = kMargin + kStub + s * kRowGap;
  lay.rowX.resize(at(rows));
  for (int q = 0; q < n; ++q) lay.rowX[at(last)].push_back(x0 + q * spacing);
  for (int s = last - 1; s >= 0; --s) {
    const std::vector<double> &below = lay.rowX[at(s + 1)];
    const DuplicationEvent &e = h.events[at(s)];
    std::vector<double> &above = lay.rowX[at(s)];
    for (int q = 0; q < static_cast<int>(h.rows[at(s)].size()); ++q) {
      if (q < e.first) {
        above.push_back(below[at(q)]);
      } else if (q < e.first + e.length) {
        above.push_back((below[at(q)] + below[at(q + e.length)]) / 2);
      } else {
        above.push_back(below[at(q + e.length)]);
      }
    }
  }
}

void placeBands(HistoryLayout &lay) {
  const DuplicationHistory &h = lay.history;
  const int last = static_cast<int>(h.rows.size()) - 1;
  for (int s = 0; s < last; ++s) {
    const DuplicationEvent &e = h.events[at(s)];
    const std::vector<double> &up = lay.rowX[at(s)];
    const std::vector<double> &down = lay.rowX[at(s + 1)];
    BandLayout b;
    b.step = s;
    b.first = e.first;
    b.length = e.length;
    b.yTop = lay.rowY[at(s)] + kBandEnd;
    b.yBottom = lay.rowY[at(s + 1)] - kBandEnd;
    b.left = up[at(e.first)];
    b.right = up[at(e.first + e.length - 1)];
    for (int half = 0; half < 2; ++half) {
      b.copyLeft[half] = down[at(e.first + half * e.length)];
      b.copyRight[half] = down[at(e.first + half * e.length + e.length - 1)];
    }
    lay.bands.push_back(b);
  }
}

// Each slot's line through the rows it lives in and its dot on each; the row
// where it ends is the row of its node.
std::vector<int> placeCopies(HistoryLayout &lay, std::size_t slots) {
  const DuplicationHistory &h = lay.history;
  const int last = static_cast<int>(h.rows.size()) - 1;
  std::vector<double> slotX(slots, 0);
  std::vector<int> bornAt(slots, -1), endsAt(slots, -1);
  for (int s = 0; s <= last; ++s) {
    const std::vector<int> &row = h.rows[at(s)];
    for (std::size_t q = 0; q < row.size(); ++q) {
      const std::size_t v = at(row[q]);
      slotX[v] = lay.rowX[at(s)][q];
      if (bornAt[v] < 0) bornAt[v] = s;
      endsAt[v] = s;
    }
  }
  for (std::size_t v = 0; v < slots; ++v) {
    CopyLayout c;
    c.x = slotX[v];
    const bool leaf = h.duplicatedAt[v] < 0;
    c.yFrom = bornAt[v] == 0 ? lay.rowY[0] - kStub : lay.rowY[at(bornAt[v])] - kBandEnd;
    c.yTo = leaf ? lay.rowY[at(last)] : lay.rowY[at(endsAt[v])] + kBandEnd;
    for (int s = bornAt[v]; s <= endsAt[v]; ++s) {
      const bool own = s == endsAt[v];
      c.dots.push_back({c.x, lay.rowY[at(s)], own ? kDotOwn : kDotPassing, own});
    }
    lay.copies.push_back(std::move(c));
  }
  return endsAt;
}

// Support labels, left of the node's dot on its row.
void placeSupport(HistoryLayout &lay, const PictureInput &input, const std::vector<int> &endsAt) {
  for (std::size_t v = 0; v < input.support.size(); ++v) {
    if (!input.support[v]) continue;
    TextLayout t;
    t.placed.kind = PlacedText::Kind::Support;
    t.placed.text = supportLabel(*input.support[v]);
    t.slot = static_cast<int>(v);
    t.x = lay.copies[v].x - kDotOwn - kLabelGap;
    t.y = lay.rowY[at(endsAt[v])] + kHalfCap * kSupportFont;
    const double w = textWidthBound(t.placed.text, kSupportFont);
    t.placed.box = {t.x - w, t.y - kAscent * kSupportFont, t.x, t.y + kDescent * kSupportFont};
    lay.texts.push_back(std::move(t));
  }
}

// Names below the observed copies; returns the bottom of the lowest.
double placeNames(HistoryLayout &lay, const std::vector<std::string> &names, bool across) {
  const std::size_t last = lay.rowY.size() - 1;
  const double nameTop = lay.rowY[last] + kDotOwn + kNameGap;
  double namesBottom = nameTop;
  for (std::size_t q = 0; q < names.size(); ++q) {
    const double x = lay.rowX[last][q];
    const double w = textWidthBound(names[q], kNameFont);
    TextLayout t;
    t.placed.kind = PlacedText::Kind::Name;
    t.placed.text = names[q];
    if (across) {
      t.x = x;
      t.y = nameTop + kAscent * kNameFont;
      t.placed.box = {x - w / 2, nameTop, x + w / 2, t.y + kDescent * kNameFont};
    } else {
      // Turned a quarter left about its anchor: the text reads upwards and
      // hangs below the anchor, the line's ascent to the left.
      t.upwards = true;
      t.x = x + kHalfCap * kNameFont;
      t.y = nameTop;
      t.placed.box = {t.x - kAscent * kNameFont, nameTop, t.x + kDescent * kNameFont, nameTop + w};
    }
    namesBottom = std::max(namesBottom, t.placed.box.bottom);
    lay.texts.push_back(std::move(t));
  }
  return namesBottom;
}

// The caption lines from `top`; returns the baseline position after the last.
double placeCaption(HistoryLayout &lay, const std::vector<std::string> &lines, double top) {
  double y = top;
  for (const std::string &line : lines) {
    TextLayout t;
    t.placed.kind = PlacedText::Kind::Caption;
    t.placed.text = line;
    t.x = kMargin;
    t.y = y + kAscent * kCaptionFont;
    const double w = textWidthBound(line, kCaptionFont);
    t.placed.box = {kMargin, y, kMargin + w, t.y + kDescent * kCaptionFont};
    lay.texts.push_back(std::move(t));
    y += kCaptionLine * kCaptionFont;
  }
  return y;
}

}  // namespace

HistoryLayout layOutHistory(const PictureInput &input) {
  checkInput(input);
  const int n = static_cast<int>(input.names.size());
  HistoryLayout lay;
  lay.history = recoverHistory(input.tree, n);
  const Spacing spacing = spacingOf(input.names);
  const std::vector<std::string> caption = captionLines(input, spacing.drawingWidth, lay.width);
  const double x0 =
      kMargin + (lay.width - 2 * kMargin - spacing.drawingWidth) / 2 + spacing.leftRoom;
  placeRows(lay, n, x0, spacing.spacing);
  placeBands(lay);
  const std::vector<int> endsAt = placeCopies(lay, at(2 * n - 1));
  placeSupport(lay, input, endsAt);
  const double namesBottom = placeNames(lay, input.names, spacing.across);
  lay.height = std::ceil(placeCaption(lay, caption, namesBottom + kCaptionGap) + kMargin);
  return lay;
}

}  // namespace brenvik::driver

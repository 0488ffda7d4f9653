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
constexpr double kMinSpacing = 48;     // between neighbouring copies, at the full spacing
constexpr double kMaxAcross = 120;     // widest spacing made for names written across
constexpr double kRowGap = 72;         // between two rows
constexpr double kBandEnd = 22;        // a band ends this far from a row's centre line
constexpr double kDotOwn = 4.5;        // radius of a copy's dot on the row of its node
constexpr double kDotPassing = 2.5;    // radius elsewhere
constexpr double kStub = 26;           // line above the ancestral copy, room for its label
constexpr double kLabelGap = 1.5;      // between a dot and its labels
constexpr double kNameGap = 8;         // between a leaf's dot and its name
constexpr double kCaptionGap = 22;     // between the names and the caption
constexpr double kCaptionLine = 1.45;  // caption line height, in font sizes
constexpr double kMinCaptionWidth = 560;
constexpr double kSwatchGap = 4;   // between an event's number and its swatch
constexpr double kColumnGap = 10;  // between the event column and the drawing
constexpr int kColours = 8;        // eventColour's colours
constexpr int kPatterns = 8;       // solid and 7 patterns
// Vertical extent of a line of text around its baseline, in font sizes: the
// ascent and descent of the widest-set faces asked for.
constexpr double kAscent = 1.0;
constexpr double kDescent = 0.25;
// Half the cap height: lowering the baseline by this centres digits and
// capitals on a line.
constexpr double kHalfCap = 0.36;
// The widest label a node gets.
constexpr const char *kWidestLabel = "100";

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

std::vector<std::string> captionParagraphs(const RunFacts &f, bool anySupport, bool anyClade) {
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
    if (anySupport)
      support +=
          " Upright numbers above a dot: percent of replicates holding the node's split "
          "(unrooted).";
    if (anyClade)
      support +=
          " Italic red numbers below a dot: percent holding the node's clade (rooted); "
          "below the top copy: the root's place.";
  }
  p.push_back(support);
  p.push_back(
      "Read downwards: each band is one tandem duplication, numbered at the left in the order "
      "of the history; it leaves the block of adjacent copies it duplicates and splits into "
      "their first and second copies.");
  return p;
}

void checkLabels(const std::vector<std::optional<SupportPercent>> &labels, std::size_t slots, int n,
                 const char *what) {
  if (!labels.empty() && labels.size() != slots) {
    throw std::invalid_argument(std::string(what) + " for " + std::to_string(labels.size()) +
                                " slots, the tree has " + std::to_string(slots));
  }
  for (std::size_t v = 0; v < labels.size(); ++v) {
    if (labels[v] && v >= at(n - 1))
      throw std::invalid_argument(std::string(what) + " given for leaf slot " + std::to_string(v));
  }
}

void checkInput(const PictureInput &input) {
  const int n = static_cast<int>(input.names.size());
  if (n < 2) throw std::invalid_argument("a picture needs at least 2 sequence names");
  if (n > 64) {
    throw std::invalid_argument("a picture takes at most 64 sequences, not " + std::to_string(n));
  }
  const std::size_t slots = at(2 * n - 1);
  checkLabels(input.support, slots, n, "support");
  checkLabels(input.cladeSupport, slots, n, "clade support");
}

// How the observed copies are spaced and how large the texts are: names
// written across when they fit between neighbours, else upwards; room left
// of the leftmost copy and right of the rightmost for half a label or name.
// At the full spacing when the picture fits kFitWidth, else as close as
// fills it, with the texts as small as that spacing asks.
struct Metrics {
  bool across = false;
  double spacing = 0;
  double nameFont = kNameFont, labelFont = kSupportFont;
  double leftRoom = 0, rightRoom = 0;
  double drawingWidth(int n) const { return leftRoom + spacing * (n - 1) + rightRoom; }
};

Metrics metricsOf(const std::vector<std::string> &names, double eventColumn) {
  const int n = static_cast<int>(names.size());
  double widestName = 0;
  for (const std::string &name : names) {
    widestName = std::max(widestName, textWidthBound(name, kNameFont));
  }
  Metrics m;
  m.across = widestName + 10 <= kMaxAcross;
  m.spacing = m.across ? std::max(kMinSpacing, widestName + 10) : kMinSpacing;
  const double halfLabel = textWidthBound(kWidestLabel, m.labelFont) / 2 + 1;
  m.leftRoom = std::max(halfLabel, m.across ? m.spacing / 2 : kNameFont);
  m.rightRoom = m.leftRoom;
  const double room = kFitWidth - 2 * kMargin - eventColumn;
  if (m.drawingWidth(n) <= room) return m;
  // Dense: names upwards, each copy a column of `spacing` that holds a name's
  // height and the widest label, a half column either side.
  m.across = false;
  m.spacing = room / n;
  m.nameFont = std::clamp((m.spacing - 1) / (kAscent + kDescent), kMinNameFont, kNameFont);
  m.labelFont =
      std::clamp((m.spacing - 1) / textWidthBound(kWidestLabel, 1), kMinLabelFont, kSupportFont);
  m.spacing = std::max({m.spacing, (kAscent + kDescent) * m.nameFont + 1,
                        textWidthBound(kWidestLabel, m.labelFont) + 1});
  m.leftRoom = m.rightRoom = m.spacing / 2;
  return m;
}

// Caption lines, wrapped to the picture's width; the picture's width.
std::vector<std::string> captionLines(const PictureInput &input, double drawingWidth,
                                      double &width) {
  bool anySupport = false, anyClade = false;
  for (const auto &s : input.support) anySupport = anySupport || s.has_value();
  for (const auto &s : input.cladeSupport) anyClade = anyClade || s.has_value();
  const double innerWidth = std::max(drawingWidth, kMinCaptionWidth);
  std::vector<std::string> lines;
  double captionWidth = 0;
  for (const std::string &para : captionParagraphs(input.facts, anySupport, anyClade)) {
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

// leaves[v]: the observed copies (positions, in order) below slot v.
std::vector<std::vector<int>> leavesBelow(const TreeArrays &tree, int n) {
  std::vector<std::vector<int>> leaves(at(2 * n - 1));
  for (int v = 2 * n - 2; v >= 0; --v) {
    if (v >= n - 1) {
      leaves[at(v)] = {v - (n - 1)};
      continue;
    }
    for (int c = 0; c < 2; ++c) {
      const std::vector<int> &below = leaves[at(tree.children[at(2 * v + c)])];
      leaves[at(v)].insert(leaves[at(v)].end(), below.begin(), below.end());
    }
    std::sort(leaves[at(v)].begin(), leaves[at(v)].end());
  }
  return leaves;
}

// The observed copies below the copies first .. first+length-1 of `row`.
std::vector<int> leavesOfRun(const std::vector<std::vector<int>> &leaves,
                             const std::vector<int> &row, int first, int length) {
  std::vector<int> out;
  for (int q = first; q < first + length; ++q) {
    const std::vector<int> &below = leaves[at(row[at(q)])];
    out.insert(out.end(), below.begin(), below.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each event's band and, in the column at the left, its number and swatch.
void placeBands(HistoryLayout &lay, const TreeArrays &tree, double numberRight) {
  const DuplicationHistory &h = lay.history;
  const int last = static_cast<int>(h.rows.size()) - 1;
  const std::vector<std::vector<int>> leaves = leavesBelow(tree, h.copies);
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
    b.mark = eventStyle(s);
    b.mark.fromFirst = leavesOfRun(leaves, h.rows[at(s + 1)], e.first, e.length);
    b.mark.fromSecond = leavesOfRun(leaves, h.rows[at(s + 1)], e.first + e.length, e.length);
    const double middle = (lay.rowY[at(s)] + lay.rowY[at(s + 1)]) / 2;
    b.swatchX = numberRight + kSwatchGap;
    b.swatchY = middle - kSwatch / 2;
    TextLayout t;
    t.placed.kind = PlacedText::Kind::Event;
    t.placed.text = std::to_string(b.mark.number);
    t.placed.font = kEventFont;
    t.x = numberRight;
    t.y = middle + kHalfCap * kEventFont;
    const double w = textWidthBound(t.placed.text, kEventFont);
    t.placed.box = {t.x - w, t.y - kAscent * kEventFont, t.x, t.y + kDescent * kEventFont};
    lay.texts.push_back(std::move(t));
    lay.bands.push_back(std::move(b));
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

// A node's labels, centred on its dot on its row: the split's support above
// it, the clade's below.
void placeLabels(HistoryLayout &lay, const std::vector<std::optional<SupportPercent>> &labels,
                 PlacedText::Kind kind, double font, const std::vector<int> &endsAt) {
  for (std::size_t v = 0; v < labels.size(); ++v) {
    if (!labels[v]) continue;
    TextLayout t;
    t.placed.kind = kind;
    t.placed.text = supportLabel(*labels[v]);
    t.placed.font = font;
    t.placed.slot = static_cast<int>(v);
    t.x = lay.copies[v].x;
    const double rowY = lay.rowY[at(endsAt[v])];
    const double top = kind == PlacedText::Kind::Support
                           ? rowY - kDotOwn - kLabelGap - (kAscent + kDescent) * font
                           : rowY + kDotOwn + kLabelGap;
    t.y = top + kAscent * font;
    const double w = textWidthBound(t.placed.text, font);
    t.placed.box = {t.x - w / 2, top, t.x + w / 2, t.y + kDescent * font};
    lay.texts.push_back(std::move(t));
  }
}

// Names below the observed copies; returns the bottom of the lowest.
double placeNames(HistoryLayout &lay, const std::vector<std::string> &names, bool across,
                  double font) {
  const std::size_t last = lay.rowY.size() - 1;
  const double nameTop = lay.rowY[last] + kDotOwn + kNameGap;
  double namesBottom = nameTop;
  for (std::size_t q = 0; q < names.size(); ++q) {
    const double x = lay.rowX[last][q];
    const double w = textWidthBound(names[q], font);
    TextLayout t;
    t.placed.kind = PlacedText::Kind::Name;
    t.placed.text = names[q];
    t.placed.font = font;
    if (across) {
      t.x = x;
      t.y = nameTop + kAscent * font;
      t.placed.box = {x - w / 2, nameTop, x + w / 2, t.y + kDescent * font};
    } else {
      // Turned a quarter left about its anchor: the text reads upwards and
      // hangs below the anchor, the line's ascent to the left.
      t.upwards = true;
      t.x = x + kHalfCap * font;
      t.y = nameTop;
      t.placed.box = {t.x - kAscent * font, nameTop, t.x + kDescent * font, nameTop + w};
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
    t.placed.font = kCaptionFont;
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

EventMark eventStyle(int s) {
  EventMark m;
  m.number = s + 1;
  m.colour = s % kColours;
  m.pattern = (s / kColours) % kPatterns;
  return m;
}

HistoryLayout layOutHistory(const PictureInput &input) {
  checkInput(input);
  const int n = static_cast<int>(input.names.size());
  HistoryLayout lay;
  lay.history = recoverHistory(input.tree, n);
  const double numberWidth = textWidthBound(std::to_string(n - 1), kEventFont);
  const double eventColumn = numberWidth + kSwatchGap + kSwatch + kColumnGap;
  const Metrics m = metricsOf(input.names, eventColumn);
  const std::vector<std::string> caption =
      captionLines(input, eventColumn + m.drawingWidth(n), lay.width);
  const double x0 = kMargin + eventColumn +
                    (lay.width - 2 * kMargin - eventColumn - m.drawingWidth(n)) / 2 + m.leftRoom;
  placeRows(lay, n, x0, m.spacing);
  placeBands(lay, input.tree, kMargin + numberWidth);
  const std::vector<int> endsAt = placeCopies(lay, at(2 * n - 1));
  placeLabels(lay, input.support, PlacedText::Kind::Support, m.labelFont, endsAt);
  placeLabels(lay, input.cladeSupport, PlacedText::Kind::Clade, m.labelFont, endsAt);
  const double namesBottom = placeNames(lay, input.names, m.across, m.nameFont);
  lay.height = std::ceil(placeCaption(lay, caption, namesBottom + kCaptionGap) + kMargin);
  return lay;
}

}  // namespace brenvik::driver

// The layout of the picture of a duplication history: where every row, copy,
// band and text goes (history_picture.h says what is drawn and how it is
// placed). The SVG rendering (history_svg.h) only writes this layout out.
#ifndef BRENVIK_DRIVER_OUTPUT_HISTORY_LAYOUT_H
#define BRENVIK_DRIVER_OUTPUT_HISTORY_LAYOUT_H

#include <string>
#include <vector>

#include "driver/output/history_picture.h"
#include "driver/trees/history.h"

namespace brenvik::driver {

// Font sizes in pixels at the full spacing, shared by the layout and the
// rendering; a dense picture writes names and labels smaller (TextLayout's
// placed.font).
inline constexpr double kNameFont = 13;
inline constexpr double kSupportFont = 11;
inline constexpr double kEventFont = 11;
inline constexpr double kCaptionFont = 12.5;
inline constexpr double kSwatch = 10;  // side of an event's swatch

// One duplication event: the block of copies first..first+length-1 of row
// `step` (from 0) as a bar from `left` to `right` at yTop, and its first and
// second copies on the next row as bars at yBottom.
struct BandLayout {
  int step = 0;
  int first = 0;
  int length = 0;
  double left = 0, right = 0, yTop = 0;
  double copyLeft[2] = {0, 0}, copyRight[2] = {0, 0}, yBottom = 0;
  EventMark mark;
  double swatchX = 0, swatchY = 0;  // top left of the swatch beside its number
};

// A copy's dot on one row; `own` on the row where the copy is duplicated (or
// observed), else a smaller one where it passes.
struct DotLayout {
  double x = 0, y = 0, radius = 0;
  bool own = false;
};

// One copy (a slot of the tree): its vertical line and its dots.
struct CopyLayout {
  double x = 0, yFrom = 0, yTo = 0;
  std::vector<DotLayout> dots;
};

// A text and where it is anchored: support and clade labels are centred on
// x, event numbers end at x, names are centred on x or, `upwards`, turned a
// quarter left about (x, y); caption lines start at (x, y). y is the baseline.
struct TextLayout {
  PlacedText placed;
  double x = 0, y = 0;
  bool upwards = false;
};

struct HistoryLayout {
  double width = 0, height = 0;
  DuplicationHistory history;
  std::vector<std::vector<double>> rowX;  // rowX[s][q]: centre of copy q of row s
  std::vector<double> rowY;               // rowY[s]: centre line of row s
  std::vector<BandLayout> bands;          // one per event, top down
  std::vector<CopyLayout> copies;         // one per slot
  std::vector<TextLayout> texts;          // support labels, names, caption lines
};

// The fill style of the event at index s (from 0): colours change from one
// event to the next, patterns every 8 events, so 64 events look alike in no
// two.
EventMark eventStyle(int s);

// Lays out the history of input.tree; throws as drawHistory does.
HistoryLayout layOutHistory(const PictureInput &input);

}  // namespace brenvik::driver

#endif

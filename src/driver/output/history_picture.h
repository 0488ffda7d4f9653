// The picture of a duplication history, as a self-contained SVG (no fonts,
// scripts, styles or images from elsewhere).
//
// What it shows (history.h says which history is drawn):
//   - the rows of ancestral copies, one row per step, from the single
//     ancestral copy at the top to the observed copies at the bottom, in
//     chromosome order and labelled with the sequence names;
//   - each copy as a dot on every row it lives through, and a vertical line
//     from the event that made it to the event that duplicates it;
//   - each duplication event as one coloured band: it leaves the block of
//     duplicated copies as one bar and splits into the block of first copies
//     and the block of second copies on the next row, so a run of several
//     copies duplicated at once is visibly one event;
//   - each event's number (1, 2, ... top down, the order of the history) in
//     the left margin beside its band, with a swatch of the band's fill; the
//     fill is one of 8 colours times 8 patterns (solid, hatchings, dots), so
//     no two events of up to 64 copies look alike;
//   - the bootstrap support of a node's split (unrooted), in percent, upright
//     and dark above its dot on the row where it is duplicated, and the
//     support of its clade (rooted; at the root, of the root's place), italic
//     and wine-red below that dot;
//   - a caption with the score, the best trees, the replicates and the seed.
//
// Layout. The observed copies are evenly spaced; going up, copies that an
// event leaves alone keep their place and a duplicated copy sits halfway
// between its two copies. Copies of a row are then in chromosome order and
// never closer than the observed ones. Names are written across when they fit
// between neighbours, else turned to read upwards. The picture is at most
// kFitWidth wide (the report's page width) up to 64 copies: where the copies
// would need more at the full spacing, they move closer and the texts get as
// small as the spacing asks, never below kMinNameFont and kMinLabelFont.
// Text widths are bounded from above glyph by glyph for the common sans-serif
// faces, so labels never meet whatever face the viewer picks among them.
#ifndef BRENVIK_DRIVER_OUTPUT_HISTORY_PICTURE_H
#define BRENVIK_DRIVER_OUTPUT_HISTORY_PICTURE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/replicate.h"
#include "driver/trees/history.h"
#include "driver/trees/support_percent.h"

namespace brenvik::driver {

// What the caption says about the run.
struct RunFacts {
  int score = 0;                      // the lowest parsimony score
  std::size_t bestTrees = 0;          // rooted trees of that score
  std::size_t distinctTrees = 0;      // of which distinct unrooted trees
  int replicates = 0;                 // replicates whose best trees gave the support
  std::optional<std::uint64_t> seed;  // the resampling seed; none when the
                                      // replicates were read from a file
};

// Everything the picture needs.
struct PictureInput {
  TreeArrays tree;                 // the complete tree to draw (the reference tree)
  std::vector<std::string> names;  // names[r]: sequence of row r, the leaf at position r;
                                   // their number is the tree's leaf count (2 or more)
  // support[v]: support of internal slot v, or none; drawn as supportLabel
  // writes it. Empty, or one entry per slot (2*names.size()-1); leaf slots
  // must be none.
  std::vector<std::optional<SupportPercent>> support;
  // cladeSupport[v]: support of the clade below internal slot v, and for the
  // root (slot 0) of the root's place; empty, or one entry per slot, leaf
  // slots none.
  std::vector<std::optional<SupportPercent>> cladeSupport;
  RunFacts facts;
  // Prefix of the ids inside the SVG (the events' patterns), so that several
  // pictures can share one page.
  std::string idPrefix = "h";
};

// Widest picture drawn (pixels) for up to 64 copies: the report's figure box
// in a window 1280 pixels wide.
inline constexpr double kFitWidth = 1080;
// The smallest font sizes the picture uses, for names and for numbers.
inline constexpr double kMinNameFont = 9;
inline constexpr double kMinLabelFont = 7.5;

// An axis-aligned box in the picture's coordinates (y downwards).
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool overlaps(const Box &o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

// A piece of text of the picture and the box it is bound to stay within.
struct PlacedText {
  enum class Kind { Name, Support, Clade, Event, Caption };
  Kind kind = Kind::Name;
  std::string text;  // as shown (UTF-8)
  Box box;
  double font = 0;  // font size in pixels
  int slot = -1;    // the slot a support or clade label belongs to
};

// How one duplication event is drawn and what it did.
struct EventMark {
  int number = 0;   // 1, 2, ... top down
  int colour = 0;   // index into eventColour
  int pattern = 0;  // 0 solid, 1..7 a pattern over the colour
  // The observed copies (positions) descending from the event's first and
  // from its second copies.
  std::vector<int> fromFirst, fromSecond;
};

// The colour (#rrggbb) of colour index k, and the fill of event `mark` in a
// picture whose ids start with `idPrefix` (a colour, or a reference to the
// picture's own pattern).
std::string eventColour(int k);
std::string eventFill(const EventMark &mark, const std::string &idPrefix);

// The picture and where things went, for callers that check or place it.
struct HistoryPicture {
  std::string svg;  // a complete SVG document (UTF-8, no XML declaration)
  double width = 0, height = 0;
  DuplicationHistory history;
  std::vector<std::vector<double>> rowX;  // rowX[s][q]: centre of copy q of row s
  std::vector<double> rowY;               // rowY[s]: centre line of row s
  std::vector<Box> dots;                  // every copy's dot on every row
  std::vector<Box> lines;                 // lines[v]: the vertical line of slot v
  std::vector<PlacedText> texts;          // every text of the picture
  std::vector<EventMark> events;          // one per event, top down
};

// Draws the history of input.tree. Throws NotADuplicationTree when the tree
// is none, and std::invalid_argument when the input is inconsistent (names
// and tree of different sizes, a support value on a leaf, more than 64 copies).
HistoryPicture drawHistory(const PictureInput &input);

// The SVG document alone.
std::string historySvg(const PictureInput &input);

}  // namespace brenvik::driver

#endif

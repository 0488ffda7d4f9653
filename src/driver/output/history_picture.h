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
//   - the bootstrap support of a node, in percent, left of its dot on the row
//     where it is duplicated;
//   - a caption with the score, the best trees, the replicates and the seed.
//
// Layout. The observed copies are evenly spaced; going up, copies that an
// event leaves alone keep their place and a duplicated copy sits halfway
// between its two copies. Copies of a row are then in chromosome order and
// never closer than the observed ones. Names are written across when they fit
// between neighbours, else turned to read upwards. Text widths are bounded
// from above glyph by glyph for the common sans-serif faces, so labels never
// meet whatever face the viewer picks among them.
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
  RunFacts facts;
};

// An axis-aligned box in the picture's coordinates (y downwards).
struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool overlaps(const Box &o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

// A piece of text of the picture and the box it is bound to stay within.
struct PlacedText {
  enum class Kind { Name, Support, Caption };
  Kind kind = Kind::Name;
  std::string text;  // as shown (UTF-8)
  Box box;
};

// The picture and where things went, for callers that check or place it.
struct HistoryPicture {
  std::string svg;  // a complete SVG document (UTF-8, no XML declaration)
  double width = 0, height = 0;
  DuplicationHistory history;
  std::vector<std::vector<double>> rowX;  // rowX[s][q]: centre of copy q of row s
  std::vector<double> rowY;               // rowY[s]: centre line of row s
  std::vector<Box> dots;                  // every copy's dot on every row
  std::vector<PlacedText> texts;          // every text of the picture
};

// Draws the history of input.tree. Throws NotADuplicationTree when the tree
// is none, and std::invalid_argument when the input is inconsistent (names
// and tree of different sizes, a support value on a leaf).
HistoryPicture drawHistory(const PictureInput &input);

// The SVG document alone.
std::string historySvg(const PictureInput &input);

}  // namespace brenvik::driver

#endif

/*
 * Turns a rooted binary tree and the number of changes on each branch into an SVG picture, and
 * keeps the positions and text boxes it was built from. The input is checked first because the
 * later steps index by slot: inner nodes take slots 0 to n - 2 with the root at 0, leaves the n
 * slots after them. One pre-order list serves the whole layout, forwards for depths and leaf
 * lines, backwards for the heights of inner nodes. The boxes already entered decide where a length
 * fits, so names must be placed before lengths.
 */
#include "driver/output/phylogram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "driver/output/text_markup.h"

namespace brenvik::driver {
namespace {

// Sizes in pixels.
constexpr double kMargin = 24;
constexpr double kRootStub = 12;  // line left of the root
constexpr double kLine = 18;      // between two observed copies' lines
constexpr double kNameFont = 12;
constexpr double kLengthFont = 10;
constexpr double kNameGap = 6;    // between a branch's end and its name
constexpr double kMinTree = 240;  // narrowest the branches are drawn
constexpr double kScaleGap = 26;  // between the last copy and the scale bar
constexpr double kCaptionFont = 12.5;
constexpr double kAscent = 1.0, kDescent = 0.25, kHalfCap = 0.36;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

void checkInput(const TreeArrays &tree, const std::vector<std::string> &names,
                const std::vector<int> &lengths) {
  const int n = static_cast<int>(names.size());
  // Tested before the slot count is formed: with no names 2 * n - 1 is -1, which the unsigned cast
  // makes huge.
  if (n < 2 || n > 64) {
    throw std::invalid_argument("a phylogram takes 2 to 64 sequences, not " + std::to_string(n));
  }
  // n leaves and n - 1 inner nodes: 3 names need 5 slots and 10 child entries, two for every slot,
  // leaves included.
  const std::size_t slots = at(2 * n - 1);
  if (tree.nodes.size() != slots || tree.children.size() != 2 * slots) {
    throw std::invalid_argument("the tree has " + std::to_string(tree.nodes.size()) + " slots, " +
                                std::to_string(n) + " names need " + std::to_string(slots));
  }
  if (lengths.size() != slots) {
    throw std::invalid_argument("branch lengths for " + std::to_string(lengths.size()) +
                                " slots, the tree has " + std::to_string(slots));
  }
  // Slot 0 is passed over, as the root's length is not used. A negative length elsewhere would put
  // a node left of its parent.
  for (std::size_t v = 1; v < slots; ++v) {
    if (lengths[v] < 0) {
      throw std::invalid_argument("negative branch length " + std::to_string(lengths[v]) +
                                  " above slot " + std::to_string(v));
    }
  }
}

// The slots in pre-order from the root, first child first.
std::vector<int> preOrder(const TreeArrays &tree, int n) {
  // The second child is pushed first, so the first comes off the stack first and its whole subtree
  // precedes the second. Parents are listed before their children.
  std::vector<int> order, stack{0};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    order.push_back(v);
    if (v < n - 1) {
      stack.push_back(tree.children[at(2 * v + 1)]);
      stack.push_back(tree.children[at(2 * v)]);
    }
  }
  return order;
}

// A round number of changes for the scale bar: 1, 2 or 5 times a power of
// ten, about a quarter of the deepest copy.
int scaleLength(int deepest) {
  // Tries 1, 2, 5, 10, 20, 50 and so on, and takes the first whose fourfold reaches the deepest
  // copy: for 30 changes, 5 gives only 20, so the bar is 10.
  int step = 1;
  while (true) {
    for (int f : {1, 2, 5}) {
      if (step * f * 4 >= deepest) return step * f;
    }
    step *= 10;
  }
}

PlacedText placed(PlacedText::Kind kind, std::string text, double font, Box box, int slot = -1) {
  PlacedText t;
  t.kind = kind;
  t.text = std::move(text);
  t.font = font;
  t.box = box;
  t.slot = slot;
  return t;
}

// A branch's length written above its line, or below it when above meets a
// length already written; left out when both do (every length is in the
// Newick files).
std::string placeLength(Phylogram &p, const std::string &label, int v, double cx) {
  const double w = textWidthBound(label, kLengthFont);
  const double y = p.y[at(v)];
  // Baselines to try, above first. For a branch at y the two boxes span y - 13 to y - 0.5 and y +
  // 3 to y + 15.5, so neither covers the branch's own line.
  for (const double base : {y - 3, y + 3 + kAscent * kLengthFont}) {
    const Box box{cx - w / 2, base - kAscent * kLengthFont, cx + w / 2,
                  base + kDescent * kLengthFont};
    // Compares with the texts entered so far, not with branch lines; the white outline keeps a
    // label readable where it crosses one.
    const bool meets = std::any_of(p.texts.begin(), p.texts.end(),
                                   [&](const PlacedText &t) { return t.box.overlaps(box); });
    if (meets) continue;
    p.texts.push_back(placed(PlacedText::Kind::Support, label, kLengthFont, box, v));
    return "<text class=\"length\" data-slot=\"" + std::to_string(v) + "\" x=\"" +
           pictureNumber(cx) + "\" y=\"" + pictureNumber(base) + "\" font-size=\"" +
           pictureNumber(kLengthFont) +
           "\" text-anchor=\"middle\" fill=\"#555\" paint-order=\"stroke\" stroke=\"#fff\" "
           "stroke-width=\"3\">" +
           label + "</text>\n";
  }
  return {};
}

}  // namespace

Phylogram drawPhylogram(const TreeArrays &tree, const std::vector<std::string> &names,
                        const std::vector<int> &lengths) {
  checkInput(tree, names, lengths);
  const int n = static_cast<int>(names.size());
  const std::size_t slots = at(2 * n - 1);
  const std::vector<int> order = preOrder(tree, n);
  std::vector<int> depth(slots, 0);
  // Pre-order makes the parent's sum ready before it is used: lengths 2 and then 3 down a path
  // give depths 2 and 5.
  for (int v : order) {
    if (v != 0) depth[at(v)] = depth[at(tree.nodes[at(v)])] + lengths[at(v)];
  }
  // At least 1, so that a tree without changes does not divide by zero below; its nodes then all
  // share the root's x.
  const int deepest = std::max(1, *std::max_element(depth.begin(), depth.end()));
  double widestName = 0;
  for (const std::string &name : names)
    widestName = std::max(widestName, textWidthBound(name, kNameFont));
  // The branches get what margins, root stub, name gap and widest name leave of kFitWidth, but at
  // least kMinTree, so long names widen the picture instead of squeezing the tree.
  const double treeWidth =
      std::max(kMinTree, kFitWidth - 2 * kMargin - kRootStub - kNameGap - widestName);
  const double perChange = treeWidth / deepest;

  Phylogram p;
  p.x.assign(slots, 0);
  p.y.assign(slots, 0);
  const double top = kMargin + kLengthFont;
  int line = 0;
  // Leaves take their lines in the order they are met, so the first child's side is on top: 34,
  // 52, 70 and so on.
  for (int v : order) {
    p.x[at(v)] = kMargin + kRootStub + depth[at(v)] * perChange;
    if (v >= n - 1) p.y[at(v)] = top + kLine * line++;
  }
  // Backwards, children come before their parent, so both heights are known when a node is set
  // midway between them. With leaves at 34, 52 and 70 and the first two joined, their node lies at
  // 43 and the root at 56.5.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const int v = *it;
    if (v < n - 1) {
      p.y[at(v)] = (p.y[at(tree.children[at(2 * v)])] + p.y[at(tree.children[at(2 * v + 1)])]) / 2;
    }
  }

  std::string branches, texts;
  branches += "<path d=\"M" + pictureNumber(p.x[0] - kRootStub) + "," + pictureNumber(p.y[0]) +
              " H" + pictureNumber(p.x[0]) + "\"/>\n";
  for (int v : order) {
    if (v != 0) {
      const double from = p.x[at(tree.nodes[at(v)])];
      branches += "<path d=\"M" + pictureNumber(from) + "," + pictureNumber(p.y[at(v)]) + " H" +
                  pictureNumber(p.x[at(v)]) + "\"/>\n";
    }
    // An upright at the node's own x joins the heights of its two children, where their level
    // lines begin.
    if (v < n - 1) {
      branches += "<path d=\"M" + pictureNumber(p.x[at(v)]) + "," +
                  pictureNumber(p.y[at(tree.children[at(2 * v)])]) + " V" +
                  pictureNumber(p.y[at(tree.children[at(2 * v + 1)])]) + "\"/>\n";
    } else {
      // Leaf slots follow the inner ones in the order of the names: with 3 names, slot 2 is
      // names[0].
      const std::string &name = names[at(v - (n - 1))];
      const double x = p.x[at(v)] + kNameGap, base = p.y[at(v)] + kHalfCap * kNameFont;
      p.texts.push_back(placed(PlacedText::Kind::Name, name, kNameFont,
                               {x, base - kAscent * kNameFont, x + textWidthBound(name, kNameFont),
                                base + kDescent * kNameFont}));
      texts += "<text class=\"name\" x=\"" + pictureNumber(x) + "\" y=\"" + pictureNumber(base) +
               "\" font-size=\"" + pictureNumber(kNameFont) + "\">" + markupText(name) +
               "</text>\n";
    }
  }

  // The lengths once the names are placed, so that none meets a name.
  for (int v : order) {
    // Where two lengths compete for a place, the one earlier in pre-order keeps it.
    if (v != 0 && lengths[at(v)] > 0) {
      const double from = p.x[at(tree.nodes[at(v)])];
      texts += placeLength(p, std::to_string(lengths[at(v)]), v, (from + p.x[at(v)]) / 2);
    }
  }

  // The scale bar and the caption under the last copy.
  const int bar = scaleLength(deepest);
  const double barY = top + kLine * (n - 1) + kScaleGap;
  // Drawn with the same pixels per change as the branches, so it measures them directly.
  const double barLeft = kMargin + kRootStub, barRight = barLeft + bar * perChange;
  branches += "<path class=\"scale\" d=\"M" + pictureNumber(barLeft) + "," + pictureNumber(barY) +
              " H" + pictureNumber(barRight) + " M" + pictureNumber(barLeft) + "," +
              pictureNumber(barY - 4) + " v8 M" + pictureNumber(barRight) + "," +
              pictureNumber(barY - 4) + " v8\"/>\n";
  const std::string barText = std::to_string(bar) + (bar == 1 ? " change" : " changes");
  const double barTextX = barRight + 8, barBase = barY + kHalfCap * kNameFont;
  p.texts.push_back(
      placed(PlacedText::Kind::Caption, barText, kNameFont,
             {barTextX, barBase - kAscent * kNameFont,
              barTextX + textWidthBound(barText, kNameFont), barBase + kDescent * kNameFont}));
  texts += "<text class=\"scale\" x=\"" + pictureNumber(barTextX) + "\" y=\"" +
           pictureNumber(barBase) + "\" font-size=\"" + pictureNumber(kNameFont) + "\">" + barText +
           "</text>\n";
  // Leaves out slot 0, so that a value given for the root cannot make the sum differ from the
  // drawn branches.
  const int score = [&] {
    int sum = 0;
    for (std::size_t v = 1; v < slots; ++v) sum += lengths[v];
    return sum;
  }();
  const std::string caption =
      "Branch lengths: base changes on each branch, written above it; "
      "they add up to " +
      std::to_string(score) + ".";
  const double captionBase = barY + 14 + kCaptionFont;
  p.texts.push_back(placed(
      PlacedText::Kind::Caption, caption, kCaptionFont,
      {kMargin, captionBase - kAscent * kCaptionFont,
       kMargin + textWidthBound(caption, kCaptionFont), captionBase + kDescent * kCaptionFont}));
  texts += "<text class=\"caption\" x=\"" + pictureNumber(kMargin) + "\" y=\"" +
           pictureNumber(captionBase) + "\" font-size=\"" + pictureNumber(kCaptionFont) +
           "\" fill=\"#222\">" + caption + "</text>\n";

  // The texts alone settle the width: a leaf's branch ends left of its name, inner nodes lie no
  // further right than their leaves, and the bar ends left of its text.
  double right = 0;
  for (const PlacedText &t : p.texts) right = std::max(right, t.box.right);
  p.width = std::ceil(right + kMargin);
  p.height = std::ceil(captionBase + kDescent * kCaptionFont + kMargin);
  const std::string w = pictureNumber(p.width), h = pictureNumber(p.height);
  // The lines' group comes before the labels' because SVG paints in document order, and the
  // labels' white outline has to cover the lines.
  p.svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"phylogram\" width=\"" + w +
          "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"" +
          kPictureFontFamily + "\">\n<title>The tree of " + std::to_string(n) +
          " tandem copies with branch lengths</title>\n<rect width=\"100%\" height=\"100%\" "
          "fill=\"#fff\"/>\n<g class=\"branches\" stroke=\"#333\" stroke-width=\"1.6\" "
          "fill=\"none\">\n" +
          branches + "</g>\n<g class=\"labels\" fill=\"#000\">\n" + texts + "</g>\n</svg>\n";
  return p;
}

}  // namespace brenvik::driver

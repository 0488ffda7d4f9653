/*
 * Turns a laid-out history into the text of one SVG document, taking every position from the
 * layout and adding colours and styles. A band yields a group of shapes and, if patterned, a
 * pattern definition; a copy yields a line with dots, and a text one element. The pieces gather in
 * separate strings and are joined as definitions, background, bands, copies, labels, since SVG
 * paints later elements over earlier ones. A patterned fill finds its definition by id, so both
 * must be built with the same idPrefix.
 */
#include "driver/output/history_svg.h"

#include <cstddef>
#include <iterator>

#include "driver/output/text_markup.h"

namespace brenvik::driver {
namespace {

// Set once on the events group and inherited by the band polygons; the swatch overrides it with a
// width of 1.
constexpr double kBandStroke = 6;  // outline of a band (so a one-copy band has width)
// Band colours: Okabe and Ito's palette (readable by colour-blind readers)
// without its black, and a grey; neighbours in the list differ most.
const char *const kBandColours[] = {"#0072B2", "#E69F00", "#009E73", "#CC79A7",
                                    "#56B4E9", "#D55E00", "#F0E442", "#999999"};
const char *const kCladeColour = "#A01A58";
// A label over a line stays readable on a white outline drawn beneath it.
const char *const kHalo =
    "paint-order=\"stroke\" stroke=\"#fff\" stroke-width=\"3\" stroke-linejoin=\"round\"";
// The white marks each pattern lays over its colour, in a tile of 6 by 6:
// hatchings both ways, horizontal and vertical lines, cross-hatching, dots, a
// grid.
const char *const kPatternMarks[] = {
    "",
    "<path d=\"M-1,1 l2,-2 M0,6 l6,-6 M5,7 l2,-2\" stroke=\"#fff\" stroke-width=\"1.4\"/>",
    "<path d=\"M-1,5 l2,2 M0,0 l6,6 M5,-1 l2,2\" stroke=\"#fff\" stroke-width=\"1.4\"/>",
    "<path d=\"M0,3 h6\" stroke=\"#fff\" stroke-width=\"1.6\"/>",
    "<path d=\"M3,0 v6\" stroke=\"#fff\" stroke-width=\"1.6\"/>",
    "<path d=\"M0,0 l6,6 M6,0 l-6,6\" stroke=\"#fff\" stroke-width=\"1\"/>",
    "<circle cx=\"3\" cy=\"3\" r=\"1.4\" fill=\"#fff\"/>",
    "<path d=\"M0,0.5 h6 M0.5,0 v6\" stroke=\"#fff\" stroke-width=\"1\"/>"};

// The definition and the url(#...) reference both take the id from here, so they agree: prefix "h"
// and number 3 give "h-e3". Patterned marks need different numbers within one picture, and
// pictures inlined in the same page need different prefixes, because ids are shared by the whole
// page.
std::string patternId(const EventMark &m, const std::string &idPrefix) {
  return idPrefix + "-e" + std::to_string(m.number);
}

// The pattern of an event that has one.
std::string patternSvg(const EventMark &m, const std::string &idPrefix) {
  if (m.pattern == 0) return {};
  // The tile is filled with the event's colour first, then the white marks go over it. m.pattern
  // indexes kPatternMarks directly, so it must lie within 0 to 7.
  return "<pattern id=\"" + patternId(m, idPrefix) +
         "\" patternUnits=\"userSpaceOnUse\" width=\"6\" height=\"6\"><rect width=\"6\" "
         "height=\"6\" fill=\"" +
         eventColour(m.colour) + "\"/>" + kPatternMarks[static_cast<std::size_t>(m.pattern)] +
         "</pattern>\n";
}

// Two bands from the duplicated block to its first and second copies; the
// event's swatch beside its number.
std::string bandSvg(const BandLayout &b, const std::string &idPrefix) {
  const std::string colour = eventColour(b.mark.colour);
  const std::string fill = eventFill(b.mark, idPrefix);
  std::string out = "<g class=\"event\" data-step=\"" + std::to_string(b.step + 1) +
                    "\" data-first=\"" + std::to_string(b.first) + "\" data-length=\"" +
                    std::to_string(b.length) + "\" data-pattern=\"" +
                    std::to_string(b.mark.pattern) + "\" fill=\"" + fill + "\" stroke=\"" + colour +
                    "\" opacity=\"0.6\">";
  out += "<rect class=\"swatch\" x=\"" + pictureNumber(b.swatchX) + "\" y=\"" +
         pictureNumber(b.swatchY) + "\" width=\"" + pictureNumber(kSwatch) + "\" height=\"" +
         pictureNumber(kSwatch) + "\" stroke-width=\"1\"/>";
  // Both polygons share the top edge at yTop and go down to one copy each at yBottom. The corners
  // run top left, top right, bottom right, bottom left; swapping the last two would make the sides
  // cross.
  for (int half = 0; half < 2; ++half) {
    out += "<polygon points=\"" + pictureNumber(b.left) + "," + pictureNumber(b.yTop) + " " +
           pictureNumber(b.right) + "," + pictureNumber(b.yTop) + " " +
           pictureNumber(b.copyRight[half]) + "," + pictureNumber(b.yBottom) + " " +
           pictureNumber(b.copyLeft[half]) + "," + pictureNumber(b.yBottom) + "\"/>";
  }
  return out + "</g>\n";
}

// A copy's line and its dots.
std::string copySvg(const CopyLayout &c) {
  std::string out = "<line x1=\"" + pictureNumber(c.x) + "\" y1=\"" + pictureNumber(c.yFrom) +
                    "\" x2=\"" + pictureNumber(c.x) + "\" y2=\"" + pictureNumber(c.yTo) + "\"/>";
  for (const DotLayout &d : c.dots) {
    // An own dot has no fill attribute and so inherits #222 from the copies group. The stroke is
    // switched off because that group sets one for the lines.
    out += "<circle cx=\"" + pictureNumber(d.x) + "\" cy=\"" + pictureNumber(d.y) + "\" r=\"" +
           pictureNumber(d.radius) + "\"" + (d.own ? "" : " fill=\"#999\"") + " stroke=\"none\"/>";
  }
  return out + "\n";
}

// Names and captions pass through markupText; support, clade and event texts are written as they
// stand, so they must hold no markup characters.
std::string textSvg(const TextLayout &t) {
  const std::string &text = t.placed.text;
  const std::string at = "x=\"" + pictureNumber(t.x) + "\" y=\"" + pictureNumber(t.y) +
                         "\" font-size=\"" + pictureNumber(t.placed.font) + "\"";
  switch (t.placed.kind) {
    case PlacedText::Kind::Support:
      return "<text class=\"support\" data-slot=\"" + std::to_string(t.placed.slot) + "\" " + at +
             " text-anchor=\"middle\" fill=\"#222\" " + kHalo + ">" + text + "</text>\n";
    case PlacedText::Kind::Clade:
      return "<text class=\"clade-support\" data-slot=\"" + std::to_string(t.placed.slot) + "\" " +
             at + " text-anchor=\"middle\" font-style=\"italic\" fill=\"" + kCladeColour + "\" " +
             kHalo + ">" + text + "</text>\n";
    case PlacedText::Kind::Event:
      return "<text class=\"event-number\" " + at + " text-anchor=\"end\" fill=\"#222\">" + text +
             "</text>\n";
    case PlacedText::Kind::Name:
      if (!t.upwards) {
        return "<text class=\"name\" " + at + " text-anchor=\"middle\">" + markupText(text) +
               "</text>\n";
      }
      // Turned a quarter about its own anchor, the text reads upwards; with text-anchor "end" it
      // finishes at (x, y) and the rest hangs below that point.
      return "<text class=\"name\" " + at + " transform=\"rotate(-90 " + pictureNumber(t.x) + " " +
             pictureNumber(t.y) + ")\" text-anchor=\"end\">" + markupText(text) + "</text>\n";
    case PlacedText::Kind::Caption:
      break;
  }
  return "<text class=\"caption\" " + at + " fill=\"#222\">" + markupText(text) + "</text>\n";
}

}  // namespace

// The remainder wraps round after eight colours: k = 9 gives 9 % 8 = 1, which is "#E69F00".
std::string eventColour(int k) {
  return kBandColours[static_cast<std::size_t>(k) % std::size(kBandColours)];
}

// Pattern 0 must be treated here as in patternSvg, which writes no definition for it: a reference
// would point at nothing.
std::string eventFill(const EventMark &mark, const std::string &idPrefix) {
  return mark.pattern == 0 ? eventColour(mark.colour) : "url(#" + patternId(mark, idPrefix) + ")";
}

std::string renderHistorySvg(const HistoryLayout &layout, int leaves, const std::string &idPrefix) {
  std::string defs, events, copies, texts;
  for (const BandLayout &b : layout.bands) {
    defs += patternSvg(b.mark, idPrefix);
    events += bandSvg(b, idPrefix);
  }
  for (const CopyLayout &c : layout.copies) copies += copySvg(c);
  for (const TextLayout &t : layout.texts) texts += textSvg(t);
  // The same numbers serve for the size and the viewBox, so one layout unit is one SVG pixel.
  const std::string w = pictureNumber(layout.width), h = pictureNumber(layout.height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"duplication-history\" width=\"" + w +
         "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"" +
         kPictureFontFamily + "\">\n<title>Duplication history of " + std::to_string(leaves) +
         " tandem copies</title>\n" +
         (defs.empty() ? std::string() : "<defs>\n" + defs + "</defs>\n") +
         "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n" +
         "<g class=\"events\" stroke-width=\"" + pictureNumber(kBandStroke) +
         "\" stroke-linejoin=\"round\">\n" + events +
         "</g>\n<g class=\"copies\" stroke=\"#333\" stroke-width=\"1.6\" fill=\"#222\">\n" +
         copies + "</g>\n<g class=\"labels\" fill=\"#000\">\n" + texts + "</g>\n</svg>\n";
}

}  // namespace brenvik::driver

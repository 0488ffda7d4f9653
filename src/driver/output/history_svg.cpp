#include "driver/output/history_svg.h"

#include <charconv>
#include <cstddef>
#include <iterator>

#include "driver/output/text_markup.h"

namespace brenvik::driver {
namespace {

constexpr double kBandStroke = 6;  // outline of a band (so a one-copy band has width)
const char *const kFontFamily =
    "DejaVu Sans, Verdana, Arial, Helvetica, Liberation Sans, sans-serif";
// Band colours (Okabe and Ito's palette, readable by colour-blind readers).
const char *const kBandColours[] = {"#0072B2", "#E69F00", "#009E73",
                                    "#CC79A7", "#56B4E9", "#D55E00"};

// A coordinate with at most one decimal, without a trailing ".0".
std::string num(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  std::string s(buf, r.ptr);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

// Two bands from the duplicated block to its first and second copies.
std::string bandSvg(const BandLayout &b) {
  const char *colour = kBandColours[static_cast<std::size_t>(b.step) % std::size(kBandColours)];
  std::string out = "<g class=\"event\" data-step=\"" + std::to_string(b.step + 1) +
                    "\" data-first=\"" + std::to_string(b.first) + "\" data-length=\"" +
                    std::to_string(b.length) + "\" fill=\"" + colour + "\" stroke=\"" + colour +
                    "\" opacity=\"0.6\">";
  for (int half = 0; half < 2; ++half) {
    out += "<polygon points=\"" + num(b.left) + "," + num(b.yTop) + " " + num(b.right) + "," +
           num(b.yTop) + " " + num(b.copyRight[half]) + "," + num(b.yBottom) + " " +
           num(b.copyLeft[half]) + "," + num(b.yBottom) + "\"/>";
  }
  return out + "</g>\n";
}

// A copy's line and its dots.
std::string copySvg(const CopyLayout &c) {
  std::string out = "<line x1=\"" + num(c.x) + "\" y1=\"" + num(c.yFrom) + "\" x2=\"" + num(c.x) +
                    "\" y2=\"" + num(c.yTo) + "\"/>";
  for (const DotLayout &d : c.dots) {
    out += "<circle cx=\"" + num(d.x) + "\" cy=\"" + num(d.y) + "\" r=\"" + num(d.radius) + "\"" +
           (d.own ? "" : " fill=\"#999\"") + " stroke=\"none\"/>";
  }
  return out + "\n";
}

std::string textSvg(const TextLayout &t) {
  const std::string &text = t.placed.text;
  switch (t.placed.kind) {
    case PlacedText::Kind::Support:
      return "<text class=\"support\" data-slot=\"" + std::to_string(t.slot) + "\" x=\"" +
             num(t.x) + "\" y=\"" + num(t.y) + "\" text-anchor=\"end\" font-size=\"" +
             num(kSupportFont) + "\" fill=\"#333\">" + text + "</text>\n";
    case PlacedText::Kind::Name:
      if (!t.upwards) {
        return "<text class=\"name\" x=\"" + num(t.x) + "\" y=\"" + num(t.y) +
               "\" text-anchor=\"middle\" font-size=\"" + num(kNameFont) + "\">" +
               markupText(text) + "</text>\n";
      }
      return "<text class=\"name\" x=\"" + num(t.x) + "\" y=\"" + num(t.y) +
             "\" transform=\"rotate(-90 " + num(t.x) + " " + num(t.y) +
             ")\" text-anchor=\"end\" font-size=\"" + num(kNameFont) + "\">" + markupText(text) +
             "</text>\n";
    case PlacedText::Kind::Caption:
      break;
  }
  return "<text class=\"caption\" x=\"" + num(t.x) + "\" y=\"" + num(t.y) + "\" font-size=\"" +
         num(kCaptionFont) + "\" fill=\"#222\">" + markupText(text) + "</text>\n";
}

}  // namespace

std::string renderHistorySvg(const HistoryLayout &layout, int leaves) {
  std::string events, copies, texts;
  for (const BandLayout &b : layout.bands) events += bandSvg(b);
  for (const CopyLayout &c : layout.copies) copies += copySvg(c);
  for (const TextLayout &t : layout.texts) texts += textSvg(t);
  const std::string w = num(layout.width), h = num(layout.height);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"duplication-history\" width=\"" + w +
         "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"" +
         kFontFamily + "\">\n<title>Duplication history of " + std::to_string(leaves) +
         " tandem copies</title>\n" + "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n" +
         "<g class=\"events\" stroke-width=\"" + num(kBandStroke) +
         "\" stroke-linejoin=\"round\">\n" + events +
         "</g>\n<g class=\"copies\" stroke=\"#333\" stroke-width=\"1.6\" fill=\"#222\">\n" +
         copies + "</g>\n<g class=\"labels\" fill=\"#000\">\n" + texts + "</g>\n</svg>\n";
}

}  // namespace brenvik::driver

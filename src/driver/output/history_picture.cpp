/*
 * Turns a finished layout into the SVG and the geometry handed to callers, moving the layout's
 * parts into the result.
 */
#include "driver/output/history_picture.h"

#include "driver/output/history_layout.h"
#include "driver/output/history_svg.h"

namespace brenvik::driver {

HistoryPicture drawHistory(const PictureInput &input) {
  HistoryLayout layout = layOutHistory(input);
  HistoryPicture pic;
  // Has to come before the moves below, which empty the layout.
  pic.svg = renderHistorySvg(layout, static_cast<int>(input.names.size()), input.idPrefix);
  pic.width = layout.width;
  pic.height = layout.height;
  for (const CopyLayout &c : layout.copies) {
    for (const DotLayout &d : c.dots) {
      // Centre plus and minus radius: radius 4.5 at (100, 50) gives 95.5, 45.5, 104.5, 54.5.
      pic.dots.push_back({d.x - d.radius, d.y - d.radius, d.x + d.radius, d.y + d.radius});
    }
  }
  // Zero-width boxes, in the order of layout.copies.
  for (const CopyLayout &c : layout.copies) pic.lines.push_back({c.x, c.yFrom, c.x, c.yTo});
  for (BandLayout &b : layout.bands) pic.events.push_back(std::move(b.mark));
  for (TextLayout &t : layout.texts) pic.texts.push_back(std::move(t.placed));
  pic.history = std::move(layout.history);
  pic.rowX = std::move(layout.rowX);
  pic.rowY = std::move(layout.rowY);
  return pic;
}

std::string historySvg(const PictureInput &input) { return drawHistory(input).svg; }

}  // namespace brenvik::driver

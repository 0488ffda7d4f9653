#include "driver/output/history_picture.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "driver/output/history_layout.h"
#include "driver/output/history_svg.h"

namespace brenvik::driver {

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
  HistoryLayout layout = layOutHistory(input);
  HistoryPicture pic;
  pic.svg = renderHistorySvg(layout, static_cast<int>(input.names.size()));
  pic.width = layout.width;
  pic.height = layout.height;
  for (const CopyLayout &c : layout.copies) {
    for (const DotLayout &d : c.dots) {
      pic.dots.push_back({d.x - d.radius, d.y - d.radius, d.x + d.radius, d.y + d.radius});
    }
  }
  for (TextLayout &t : layout.texts) pic.texts.push_back(std::move(t.placed));
  pic.history = std::move(layout.history);
  pic.rowX = std::move(layout.rowX);
  pic.rowY = std::move(layout.rowY);
  return pic;
}

std::string historySvg(const PictureInput &input) { return drawHistory(input).svg; }

}  // namespace brenvik::driver

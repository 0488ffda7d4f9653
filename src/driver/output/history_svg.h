// The SVG rendering of a laid-out duplication history.
#ifndef BRENVIK_DRIVER_OUTPUT_HISTORY_SVG_H
#define BRENVIK_DRIVER_OUTPUT_HISTORY_SVG_H

#include <string>

#include "driver/output/history_layout.h"

namespace brenvik::driver {

// A complete SVG document (UTF-8, no XML declaration) of `layout` for
// `leaves` observed copies, its ids starting with `idPrefix`.
std::string renderHistorySvg(const HistoryLayout &layout, int leaves, const std::string &idPrefix);

}  // namespace brenvik::driver

#endif

// Text in the pictures and pages the driver writes: markup-safe UTF-8, and
// how wide a text may be drawn.
#ifndef BRENVIK_DRIVER_OUTPUT_TEXT_MARKUP_H
#define BRENVIK_DRIVER_OUTPUT_TEXT_MARKUP_H

#include <string>
#include <string_view>

namespace brenvik::driver {

// The faces the pictures ask for, in order: those whose widths
// textWidthBound knows.
inline constexpr const char *kPictureFontFamily =
    "DejaVu Sans, Verdana, Arial, Helvetica, Liberation Sans, sans-serif";

// A coordinate or size in a picture: at most one decimal, without a
// trailing ".0" or a "-0".
std::string pictureNumber(double v);

// An upper bound on the advance width of UTF-8 `text` at `fontSize` pixels
// in the faces the picture asks for (DejaVu Sans, Verdana, Arial,
// Helvetica, Liberation Sans). Bytes that are no valid UTF-8 count as
// ISO 8859-1 characters, as markupText shows them.
double textWidthBound(std::string_view text, double fontSize);

// `text` made fit for XML or HTML character data and attribute values: valid
// UTF-8 (a byte that is no part of valid UTF-8 is read as ISO 8859-1, the
// encoding of the system's own messages), & < > " ' as character references,
// control characters that XML refuses as U+FFFD.
std::string markupText(std::string_view text);

}  // namespace brenvik::driver

#endif

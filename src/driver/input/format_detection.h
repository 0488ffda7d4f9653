// Telling the layouts apart by their content.
#ifndef BRENVIK_DRIVER_INPUT_FORMAT_DETECTION_H
#define BRENVIK_DRIVER_INPUT_FORMAT_DETECTION_H

#include <cstddef>
#include <string_view>

#include "driver/input/alignment.h"
#include "driver/input/reading.h"
#include "driver/input/text_lines.h"

namespace brenvik::driver::input {

// FASTA starts with a '>' line or a ';' comment.
bool startsFasta(std::string_view text);

// Reads lines[begin, end) after a header as every layout that `format`
// allows (the native layout, then PHYLIP interleaved, then sequential;
// relaxed names before strict ones), and keeps the first reading that fits.
// When none fits, what is wrong is told by the reading that got through the
// whole input, else the one that completed the most rows, else the one that
// went furthest.
Reading readAfterHeader(const Lines &lines, std::size_t begin, std::size_t end, int n,
                        long long length, const ReadOptions &options, Format format);

}  // namespace brenvik::driver::input

#endif

// The PHYLIP readers, interleaved and sequential, with relaxed names (the
// first word of the line) or strict ones (its first 10 characters).
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_PHYLIP_READER_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_PHYLIP_READER_H

#include <cstddef>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/reading.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

Reading readInterleaved(const Lines &lines, std::size_t begin, std::size_t end, int n,
                        long long length, const ReadOptions &options, bool relaxed);

Reading readSequential(const Lines &lines, std::size_t begin, std::size_t end, int n,
                       long long length, const ReadOptions &options, bool relaxed);

}  // namespace brenvik::driver::input

#endif

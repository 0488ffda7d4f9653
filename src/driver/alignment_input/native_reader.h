// The reader of the system's own alignment layout (alignment.h describes
// it). Like every layout reader, it reads lines[begin, end) after a header of
// n rows of `length` columns and reports the first thing that does not fit.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_NATIVE_READER_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_NATIVE_READER_H

#include <cstddef>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/reading.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

// With `stream`, reading stops after the block that completes every row (the
// next replicate may follow) and Reading::next is the line after it; without,
// every line after that block must be blank.
Reading readNative(const Lines &lines, std::size_t begin, std::size_t end, int n, long long length,
                   const ReadOptions &options, bool stream);

}  // namespace brenvik::driver::input

#endif

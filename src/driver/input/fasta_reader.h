// The FASTA reader: ">name description" lines, each followed by the lines of
// its sequence; ';' lines are comments; the sequences have equal lengths.
#ifndef BRENVIK_DRIVER_INPUT_FASTA_READER_H
#define BRENVIK_DRIVER_INPUT_FASTA_READER_H

#include "driver/input/alignment.h"
#include "driver/input/reading.h"
#include "driver/input/text_lines.h"

namespace brenvik::driver::input {

Reading readFasta(const Lines &lines, const ReadOptions &options);

}  // namespace brenvik::driver::input

#endif

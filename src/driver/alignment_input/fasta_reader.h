// The FASTA reader: ">name description" lines, each followed by the lines of
// its sequence; ';' lines are comments; the sequences have equal lengths.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_FASTA_READER_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_FASTA_READER_H

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/reading.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

Reading readFasta(const Lines &lines, const ReadOptions &options);

}  // namespace brenvik::driver::input

#endif

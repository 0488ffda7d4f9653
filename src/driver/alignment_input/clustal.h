// Clustal alignments (.aln).
//
// The first line that is not blank starts with "CLUSTAL" (the rest of it,
// the program and its version, is not read). Blocks follow, separated by
// blank lines: one line per sequence, "NAME SEQUENCE" with an optional
// count of residues at the end (not read), and under them an optional
// conservation line that starts with a blank and holds only '*', ':', '.'
// and blanks. The first block names the sequences; every later block lists
// the same names in the same order, and within a block the pieces have one
// length. A name is the first word of its line.
//
// Every problem is an InputError "SOURCE:LINE: problem".
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_CLUSTAL_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_CLUSTAL_H

#include <string>
#include <string_view>

#include "driver/alignment_input/raw_rows.h"

namespace brenvik::driver {

// True when the first line that is not blank starts with "CLUSTAL".
bool looksLikeClustal(std::string_view text);

// The rows of the Clustal file `text`; `source` names it in messages. Lines
// end in LF or CRLF; a UTF-8 byte order mark is skipped.
RawRows readClustalRows(std::string_view text, const std::string &source);

}  // namespace brenvik::driver

#endif

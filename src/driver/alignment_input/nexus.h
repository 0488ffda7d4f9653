// NEXUS alignments, read by the NEXUS Class Library (NCL).
//
// The file holds one DATA or CHARACTERS block of DNA (DATATYPE=DNA or
// NUCLEOTIDE), interleaved or not, with the taxa given in the block or in a
// TAXA block before it. MISSING, GAP and MATCHCHAR are honoured (a match
// character reads as the first row's state in its column), bracketed
// comments are skipped, and blocks other than TAXA, DATA and CHARACTERS
// (TREES, SETS, ASSUMPTIONS, private blocks) are passed over. Each cell comes
// out as A C G T, '-' for a gap, '?' for missing data, and the IUPAC code of
// an ambiguous or polymorphic cell ({AG} or (AG) read as R), so that the
// character rules of every format apply to it.
//
// Refused, each with an InputError "SOURCE:LINE: problem": what NCL does not
// accept (its message and line, on one line), no or several DATA/CHARACTERS
// blocks, a datatype other than DNA, a taxon without a row.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_NEXUS_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_NEXUS_H

#include <string>
#include <string_view>

#include "driver/alignment_input/raw_rows.h"

namespace brenvik::driver {

// True when the first word of the text, after blanks and a UTF-8 byte order
// mark, is "#NEXUS" (in any case).
bool looksLikeNexus(std::string_view text);

// The rows of the NEXUS file `text`; `source` names it in messages. Each row
// is one piece without a line (NCL does not keep the line of a cell).
RawRows readNexusRows(std::string_view text, const std::string &source);

}  // namespace brenvik::driver

#endif

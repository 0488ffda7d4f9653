// Telling the layouts apart by their content.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_FORMAT_DETECTION_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_FORMAT_DETECTION_H

#include <cstddef>
#include <optional>
#include <string_view>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/reading.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

// FASTA starts with a '>' line or a ';' comment.
bool startsFasta(std::string_view text);

// Phylip and its two layouts named alone.
bool isPhylip(Format format);

// The format that the content of `text` names by its first line: FASTA
// ('>' or ';'), NEXUS ("#NEXUS"), Clustal ("CLUSTAL"); Auto when it starts
// with a header (the native layout or PHYLIP) or with nothing known.
Format formatNamedByContent(std::string_view text, std::string_view firstLine);

// Reads lines[begin, end) after a header as every layout that `format`
// allows: the native layout, PHYLIP interleaved and PHYLIP sequential (each
// with relaxed names first, then strict ones). A layout fits when its
// reading gets through the input without a fault of structure; a PHYLIP
// reading never starts a sequence at a line led by blanks. Detection is
// sound:
//  - a reading that has to make up a name (a blank name field of the native
//    layout) fits only when the native layout is asked for, or when
//    `madeUpNames` allows it and no reading with every name written fits;
//  - a reading with a character that cannot be scored gives way to one
//    without;
//  - when layouts that still fit give different alignments, none is chosen:
//    the failure (line 0) names two of them and the --format value of each.
// When none fits, what is wrong is told by the reading that got through the
// whole input, else the one that completed the most rows, else the one that
// went furthest.
Reading readAfterHeader(const Lines &lines, std::size_t begin, std::size_t end, int n,
                        long long length, const ReadOptions &options, Format format,
                        bool madeUpNames);

// When no layout fits a file whose header is lines[first], a likelier cause
// than the readings' own faults: a second header line like the first (a
// file of replicates), or a header whose counts do not match the rows there
// (as PHYLIP interleaved with relaxed names reads them).
std::optional<Problem> headerMismatch(const Lines &lines, std::size_t first, const Header &header);

// When no layout fits a file whose header is lines[first], a name that holds
// a space, as relaxed PHYLIP cannot read it: a sequence whose rows come out
// of the wrong length with the first word as its name, and of the header's
// length with the first two. The lines after the header are taken as
// interleaved blocks and as sequential rows of equal line counts, whichever
// finds such a name.
std::optional<Problem> nameWithSpace(const Lines &lines, std::size_t first, const Header &header);

}  // namespace brenvik::driver::input

#endif

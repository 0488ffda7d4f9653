// Files of replicate alignments.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_REPLICATE_FILES_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_REPLICATE_FILES_H

#include <string>
#include <string_view>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/replicate.h"

namespace brenvik::driver {

// Replicate files. Two layouts are read:
//  - the system's replicate layout: one header line "N L" at the top, then the
//    replicates back to back, each in the native layout (blocks of N row lines
//    with the 11-character field, blank lines between blocks); a replicate
//    ends with the block that completes its L columns;
//  - one header line "N L" per replicate (as the standard PHYLIP-style
//    bootstrap tool writes them), each replicate then in the native layout or
//    in PHYLIP sequential or interleaved form, blank lines between blocks or
//    not. A line holding exactly two integers starts a replicate.
// ReadOptions::format Native or Phylip restricts the layout of the replicates;
// FASTA replicate files are not read. Every replicate must have expectedRows
// rows of expectedCols columns. Names, where a replicate has them, must be
// those of `alignmentNames` in the same order (a 10-character name may stand
// for a longer one that it begins, as strict PHYLIP names are cut); when
// `alignmentNames` is empty, those of the first replicate. Replicate k of the
// file gets index k (from 0). An input without any replicate is an error.
std::vector<Replicate> parseReplicates(std::string_view text, const std::string &source,
                                       const ReadOptions &options, int expectedRows,
                                       int expectedCols,
                                       const std::vector<std::string> &alignmentNames = {});
std::vector<Replicate> readReplicates(const std::string &path, const ReadOptions &options,
                                      int expectedRows, int expectedCols,
                                      const std::vector<std::string> &alignmentNames = {});

}  // namespace brenvik::driver

#endif

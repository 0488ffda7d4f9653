// The driver's alignment input: the alignment file in the system's own
// layout, PHYLIP and FASTA; files of replicate alignments; and bootstrap
// replicates made by resampling columns.
//
// The readers are strict: every problem is an InputError whose message starts
// with "SOURCE:LINE: " (or "SOURCE: " for a problem of the whole input) and
// says what was expected. Nothing is printed.
//
// Formats (Format::Auto tells them apart by their content):
//
//  - Native: the system's own alignment file. A header line "N L" (two
//    integers; the rest of the line is ignored), then blocks of N row lines,
//    the first block right after the header, blocks separated by blank lines.
//    Every row line, in every block, starts with an 11-character field that is
//    skipped; the name of a sequence is the first 10 characters of its line in
//    the first block, trimmed ("seq1", "seq2", ... when blank). The rest of the
//    line, spaces and tabs dropped, is appended to the row.
//  - PHYLIP: the header line "N L", then the sequences either sequential (each
//    sequence whole, possibly over several lines, before the next) or
//    interleaved (a first block of N lines with the names, then blocks of N
//    lines without names, blank lines between blocks or not). Names are strict
//    (the first 10 characters of the line, trimmed) or relaxed (the first word
//    of the line); both are tried and they agree whenever both fit the header.
//    Spaces and tabs inside sequences are dropped.
//  - FASTA: ">name description" lines, each followed by the lines of its
//    sequence; the name is the first word after '>'. Lines starting with ';'
//    are comments. The sequences must have equal lengths.
//
// Auto: a first line starting with '>' is FASTA; a first line starting with
// two integers is the native layout when the file reads as one, else PHYLIP
// (interleaved tried before sequential). When no reading fits, the error is
// that of the reading that completed most sequences.
//
// Characters: A C G T in either case (kept in capitals) and the gap '-'. N, ?
// and the ambiguity codes R Y S W K M B D H V are refused with a message that
// names kUnknownAsGapOption; with ReadOptions::unknownAsGap they are read as
// '-' (an unknown base is scored like a gap). '.' and every other character
// are refused. Each refusal names the sequence, its column (from 1) and the
// character. Lines may end in CRLF; a UTF-8 byte order mark is skipped.
//
// Shape: 2 to kMaxSearchRows sequences (the search's limit), at least one
// column, all rows of one length, names distinct.
#ifndef BRENVIK_DRIVER_ALIGNMENT_H
#define BRENVIK_DRIVER_ALIGNMENT_H

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/replicate.h"

namespace brenvik::driver {

// The command-line option that reads N, ? and ambiguity codes as gaps; the
// readers' messages name it.
inline constexpr const char *kUnknownAsGapOption = "--unknown-as-gap";

struct Alignment {
  std::vector<std::string> names;  // one per row, distinct
  std::vector<std::string> rows;   // equal lengths; only A C G T - (capitals)
};

enum class Format { Auto, Native, Phylip, PhylipInterleaved, PhylipSequential, Fasta, Nexus, Clustal };

struct ReadOptions {
  Format format = Format::Auto;
  bool unknownAsGap = false;  // N ? R Y S W K M B D H V read as '-'
};

class InputError : public std::runtime_error {
  using runtime_error::runtime_error;
};

// Reads an alignment from `text`; `source` names it in messages.
Alignment parseAlignment(std::string_view text, const std::string &source, const ReadOptions &options);

// Reads the alignment file at `path`. A file that cannot be opened or read is
// an InputError naming the path.
Alignment readAlignment(const std::string &path, const ReadOptions &options);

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
                                       const ReadOptions &options, int expectedRows, int expectedCols,
                                       const std::vector<std::string> &alignmentNames = {});
std::vector<Replicate> readReplicates(const std::string &path, const ReadOptions &options,
                                      int expectedRows, int expectedCols,
                                      const std::vector<std::string> &alignmentNames = {});

// ---------------------------------------------------------------------------
// Bootstrap replicates
// ---------------------------------------------------------------------------
// The generator is fully specified so that a seed gives the same replicates
// on every platform, with any number of threads or workers:
//
//  - mix64(z): z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
//              z = (z ^ (z >> 27)) * 0x94D049BB133111EB; return z ^ (z >> 31)
//    (all arithmetic modulo 2^64; the SplitMix64 output function);
//  - SplitMix64 with state s: s += 0x9E3779B97F4A7C15; return mix64(s);
//  - replicate i of seed S draws from a xoshiro256** generator whose four
//    state words are the outputs 4i+1 .. 4i+4 of a SplitMix64 generator
//    started at state mix64(S); word j is therefore
//    mix64(mix64(S) + (4i + j + 1) * 0x9E3779B97F4A7C15), so replicate i
//    depends on (S, i) alone, never on how many replicates are made;
//  - a column index below n (n = number of columns) is Lemire's unbiased
//    bounded draw on 32 bits: x = the upper 32 bits of the next xoshiro256**
//    output; m = x * n (64 bits); while the low 32 bits of m are below
//    (2^32 - n) mod n, draw x again; the index is m >> 32;
//  - replicate i takes column 0, then column 1, ... of its rows from the
//    alignment's column drawn for it, the same column for every row.

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t state) : state_(state) {}
  std::uint64_t next();
  static std::uint64_t mix(std::uint64_t z);

 private:
  std::uint64_t state_;
};

class Xoshiro256StarStar {
 public:
  explicit Xoshiro256StarStar(const std::array<std::uint64_t, 4> &state) : s_(state) {}
  std::uint64_t next();
  // A uniform value in [0, n), n >= 1 (Lemire's draw above).
  std::uint32_t below(std::uint32_t n);

 private:
  std::array<std::uint64_t, 4> s_;
};

// The generator of replicate `replicate` for `seed`.
Xoshiro256StarStar bootstrapGenerator(std::uint64_t seed, std::uint64_t replicate);

// `count` replicates of the alignment (indices 0 .. count-1), each with every
// row resampled over the same columns drawn with replacement. Throws
// std::invalid_argument for a negative count or an alignment without columns.
std::vector<Replicate> makeBootstrapReplicates(const Alignment &alignment, int count, std::uint64_t seed);

}  // namespace brenvik::driver

#endif

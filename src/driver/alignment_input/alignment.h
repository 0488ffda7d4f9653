// The driver's alignment input: the alignment file in the system's own
// layout, PHYLIP, FASTA, NEXUS and Clustal, from a file, a gzip-compressed
// file or standard input (source.h). Each layout has its reader in this
// folder (native_reader, phylip_reader, fasta_reader, nexus, clustal),
// format_detection tells them apart; replicate_files reads files of
// replicate alignments and bootstrap makes replicates by resampling columns.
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
//    A line that starts with blanks never starts a sequence: it continues
//    one (PHYLIP's own tools indent the continuation lines of their
//    sequential output).
//  - FASTA: ">name description" lines, each followed by the lines of its
//    sequence; the name is the first word after '>' (a '>' line without one
//    is refused). Lines starting with ';' are comments. The sequences must
//    have equal lengths.
//  - NEXUS (nexus.h): one DATA or CHARACTERS block of DNA, read by NCL.
//  - Clustal (clustal.h): the CLUSTAL header line, then blocks.
//
// Auto: the first line that is not blank names FASTA ('>' or ';'), NEXUS
// ("#NEXUS") or Clustal ("CLUSTAL"); a first line of two integers is read
// as the native layout, PHYLIP interleaved and PHYLIP sequential, and the
// layout that fits wins. A reading that has to make up a name does not fit;
// layouts that fit with different alignments are refused, naming both and
// the --format values that pick each (format_detection.h). When no reading
// fits, the error says what is likeliest wrong: a second header (a file of
// replicates), header counts that do not match the rows, else the fault of
// the reading that completed most sequences.
//
// Characters: A C G T in either case (kept in capitals) and the gap '-'; U
// (RNA) is read as T. N, ? and the ambiguity codes R Y S W K M B D H V are
// refused with a message that names kUnknownAsGapOption; with
// ReadOptions::unknownAsGap they are read as '-' (an unknown base is scored
// like a gap). What is read as another character is counted (ReadAsOther)
// for the run's notes. A letter that only proteins use (E F I J L O P Q Z)
// is refused as a sign of protein, before any other refused character. '.'
// and every other character are refused. Each refusal names the sequence,
// its column (from 1) and the character. Lines may end in LF, CRLF or CR alone; a UTF-8 byte order
// mark is skipped.
//
// Shape: 2 to kMaxAlignmentRows sequences (the exact search's limit; the
// exhaustive search's lower one is checked where the search is chosen), at least one
// column, all rows of one length, names distinct.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_ALIGNMENT_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_ALIGNMENT_H

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "rules/limits.h"

namespace brenvik::driver {

// The command-line option that reads N, ? and ambiguity codes as gaps; the
// readers' messages name it.
inline constexpr const char *kUnknownAsGapOption = "--unknown-as-gap";

// Phylip: either PHYLIP layout (both are tried); PhylipInterleaved and
// PhylipSequential: that layout alone.
enum class Format {
  Auto,
  Native,
  Phylip,
  PhylipInterleaved,
  PhylipSequential,
  Fasta,
  Nexus,
  Clustal
};

// Every format with the value of --format that names it and its name in
// messages and the run log: the one list the options, the readers and the
// log take their words from.
struct FormatNames {
  Format format;
  const char *value;  // --format
  const char *title;  // messages and the log
};
inline constexpr FormatNames kFormatNames[] = {
    {Format::Auto, "auto", "detected"},
    {Format::Native, "native", "native layout"},
    {Format::Phylip, "phylip", "PHYLIP"},
    {Format::PhylipInterleaved, "phylip-interleaved", "PHYLIP interleaved"},
    {Format::PhylipSequential, "phylip-sequential", "PHYLIP sequential"},
    {Format::Fasta, "fasta", "FASTA"},
    {Format::Nexus, "nexus", "NEXUS"},
    {Format::Clustal, "clustal", "Clustal"},
};

// The value of --format that names `format`, and its title.
std::string formatValue(Format format);
std::string formatTitle(Format format);
// The format a value of --format names (Auto for one that names none).
Format formatNamed(const std::string &value);
// Every value of --format, in the order of kFormatNames.
std::vector<std::string> formatValues();

// The characters a reading took for other than they are written: U read as
// T, and with --unknown-as-gap each unknown or ambiguous base (indexed by its
// capital) read as a gap.
struct ReadAsOther {
  long long uracilsAsT = 0;
  std::array<long long, 256> asGap{};
};

struct Alignment {
  std::vector<std::string> names;  // one per row, distinct
  std::vector<std::string> rows;   // equal lengths; only A C G T - (capitals)
  Format format = Format::Auto;    // the format it was read in (the one detected under Auto)
  ReadAsOther readAsOther{};       // what was read as another character
};

// The notes a run gives on what it read as other characters, one sentence
// each: "read 40 U as T (RNA is scored as DNA)", "read 12 N and 3 ? as gaps
// (--unknown-as-gap)"; none when everything was read as written.
std::vector<std::string> readingNotes(const ReadAsOther &read);

struct ReadOptions {
  Format format = Format::Auto;
  bool unknownAsGap = false;  // N ? R Y S W K M B D H V read as '-'
};

class InputError : public std::runtime_error {
  using runtime_error::runtime_error;
};

// Reads an alignment from `text`; `source` names it in messages.
Alignment parseAlignment(std::string_view text, const std::string &source,
                         const ReadOptions &options);

// Reads the alignment file at `path` ("-": standard input; gzip data is
// uncompressed). A file that cannot be opened or read is an InputError
// naming the path.
Alignment readAlignment(const std::string &path, const ReadOptions &options);

}  // namespace brenvik::driver

#endif

// The results file of a run: the run's parameters, then one line for the
// alignment's own search and one line per replicate, appended and flushed as
// each search finishes, so that an interrupted run loses nothing and --resume
// searches only what is missing.
//
// Layout (text, one item per line, lines end with "\n"):
//   brenvik results 1
//   input <absolute path of the alignment file>
//   digest <16 hexadecimal digits: digest of the sequences read, names and rows>
//   format <the --format value asked for: auto, native, phylip, ...>
//   unknown-as-gap <yes|no>
//   source <bootstrap, or the absolute path of the replicate file>
//   source-digest <16 hexadecimal digits of the replicates read from it, or ->
//   seed <seed of the bootstrap replicates>
//   replicates <number of replicates>
//   rows <sequences>
//   columns <columns>
//   keep-within <D>                  (absent in older files: 0)
//   order <r1>,<r2>,...              (only with --order: the rows, numbered
//                                     from 1 as the alignment has them, in
//                                     chromosome order; absent: as read)
// then records, in the order the searches finished:
//   alignment <score> <k> <tree> ... <tree>
//   replicate <index> <score> <k> <tree> ... <tree>
// with k >= 1 trees in best-tree list order, each written as its parent array
// and its child pairs, comma-separated, joined by '/':
//   -1,0,0/1,2,-1,-1,-1,-1
// The alignment's record of a run with keep-within D > 0 ends with its near
// trees (scores above the best, at most best + D), each after its score:
//   alignment <score> <k> <tree> ... near <m> <score> <tree> ... <score> <tree>
// A record whose best-tree list was cut (--max-trees) holds the first trees
// only, then every tree counted and the clades they hold (mask: rows below
// the node, bit r for row r; count: the trees with that clade; roots: the
// rows below the root's first child), before any near trees:
//   replicate <index> <score> <k> <tree> ... counted <all> clades <m>
//     <mask>:<count> ... roots <m> <mask>:<count> ...
// and a cut near list ends with the count of every near tree:
//   ... near <m> <score> <tree> ... near-counted <all>
// A record of an answer not proven optimal (a search cut short, or a
// heuristic one) ends with the proven lower bound (absent in older files:
// every record is proven):
//   replicate <index> <score> <k> <tree> ... unproven <lower bound>
// Such a record may be followed by another of the same search, which
// replaces it (a resumed run searching it again).
// Trees are recorded in the canonical order (canonicalizeResult) and put in
// it again when read back.
// A complete run leaves the records sorted: alignment first, then the
// replicates by index.
#ifndef BRENVIK_DRIVER_RESULTS_RESULTS_FILE_H
#define BRENVIK_DRIVER_RESULTS_RESULTS_FILE_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/replicate.h"

namespace brenvik::driver {

// What a run was made of; --resume refuses to continue a run whose parameters
// differ from those asked for.
struct RunParameters {
  std::string input;            // absolute path of the alignment file
  std::string inputDigest;      // digestText() of its sequences
  std::string format = "auto";  // the format asked for
  bool unknownAsGap = false;
  std::string source = "bootstrap";  // or the absolute path of a replicate file
  std::string sourceDigest = "-";    // digestText() of the replicates read, or "-"
  std::uint64_t seed = 0;
  int replicates = 0;
  int rows = 0;
  int columns = 0;
  int keepWithin = 0;  // --keep-within: the near trees recorded (the engine is not:
                       // both give the same records)
  // --order: element k is the row (from 0, as the alignment was read) that
  // is searched k-th; empty when the rows are searched as read.
  std::vector<int> order;
};

// Every parameter in which `recorded` and `asked` differ, in sentences
// ("the run was made with seed 7 and --keep-within 0; this command asks for
// seed 12345 and --keep-within 2"), or an empty text when they agree.
// The alignment and the replicate file are compared by their digests, not by
// their paths.
std::string parameterMismatch(const RunParameters &recorded, const RunParameters &asked);

// Notes for a resumed run whose inputs (of the same content, as
// parameterMismatch found) are read from other paths than the recorded
// ones, one sentence each.
std::vector<std::string> pathNotes(const RunParameters &recorded, const RunParameters &asked);

// 64-bit FNV-1a digest of a sequence of texts (each one's length counts too),
// as 16 lower-case hexadecimal digits.
std::string digestText(const std::vector<std::string> &parts);

// A results file that cannot be read, or written; what() names the file and,
// for a damaged file, the line.
class ResultsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a results file holds.
struct ResultsContents {
  RunParameters parameters;
  std::optional<ReplicateResult> alignment;  // its index is kAlignmentIndex
  std::vector<ReplicateResult> replicates;   // in file order
  std::size_t keptBytes = 0;                 // length of the text up to the last complete line
  int tornLine = 0;                          // line number of a torn last line, 0 when none
};

// Reads a results file strictly. A last line without its line end (a write cut
// short by an interrupted run) is left out and reported in tornLine; any other
// fault (header, record syntax, a tree that is not a complete tree of the
// recorded rows, an index outside the run or met twice) throws
// ResultsFileError naming `source` and the line.
ResultsContents parseResults(const std::string &text, const std::string &source);
ResultsContents readResultsFile(const std::string &path);

std::string formatHeader(const RunParameters &parameters);
// One record line, its line end included.
std::string formatRecord(const ReplicateResult &result);

// Appends records to a results file, each written whole and flushed before
// append() returns.
class ResultsWriter {
 public:
  // A new file holding the header alone (an existing file is replaced).
  static ResultsWriter create(const std::string &path, const RunParameters &parameters);
  // An existing file, cut to its first `keptBytes` bytes (which drops a torn
  // last line), then opened for appending.
  static ResultsWriter reopen(const std::string &path, std::size_t keptBytes);

  ResultsWriter(ResultsWriter &&other) noexcept;
  ResultsWriter &operator=(ResultsWriter &&) = delete;
  ~ResultsWriter();

  void append(const ReplicateResult &result);
  // Flushes and closes; a failure throws ResultsFileError.
  void close();

 private:
  ResultsWriter(std::string path, std::FILE *file) : path_(std::move(path)), file_(file) {}
  std::string path_;
  std::FILE *file_;
};

// Rewrites the results file of a finished run in order (alignment, then the
// replicates by index), through a temporary file renamed over it, so that
// the file is the same whatever order the searches finished in.
void writeSortedResults(const std::string &path, const RunParameters &parameters,
                        const ReplicateResult &alignment,
                        const std::vector<ReplicateResult> &replicates);

}  // namespace brenvik::driver

#endif

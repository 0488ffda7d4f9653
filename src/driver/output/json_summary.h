// The run's summary as JSON (summary.json), for pipelines: one object with
//   version, alignment {file, format, sequences, columns, variable_sites,
//   informative_sites (parsimony-informative columns), gap_fraction (gaps
//   among all cells, 0 to 1)},
//   best_score (integer), proven_optimal (true when the best score is proven
//   the lowest), lower_bound (no tree scores below it: best_score when
//   proven), gap (percent of best_score between the two),
//   best_trees (Newick strings, list order),
//   best_trees_rooted, distinct_unrooted_trees (integers),
//   branch_lengths (the reconstruction that gives them),
//   replicates (integer), replicates_resumed, replicates_not_proven (those
//   whose answer is not proven optimal), bootstrap (true when resampled),
//   seed (integer, or null for replicates read from a file),
//   clades [{kind, pattern, sequences, support}] (the root's place, "root",
//   then each rooted clade of the first best tree, "root-child" or "clade",
//   then each event of its history that duplicates two or more copies at
//   once, "event", with its number in the history as "event"),
//   splits [{pattern, sequences, support}] (support in percent: its exact
//   value rounded half up to 9 decimals, trailing zeros dropped, so that a
//   support of exactly 100 reads 100 and 99.5 reads 99.5),
//   consensus, best_consensus (Newick, or null when not made),
//   unconstrained_score (the best tree of any shape), model_fit
//   {extra_steps, test, p_value} (the first best tree against it),
//   seconds, running (threads, or the PVM hosts and workers and the work each
//   host answered: the run log's line), output_directory, files (the files
//   of the run, by name), warnings (every warning and notice of the run, as
//   the run log lists them).
#ifndef BRENVIK_DRIVER_OUTPUT_JSON_SUMMARY_H
#define BRENVIK_DRIVER_OUTPUT_JSON_SUMMARY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/output/report.h"

namespace brenvik::driver {

struct JsonSummary {
  std::string version;
  std::string alignment;  // the file, as given
  std::string format;     // the format it was read in
  int rows = 0;
  int columns = 0;
  int variableSites = 0;
  int informativeSites = 0;
  double gapFraction = 0.0;
  int bestScore = 0;
  bool proven = true;
  int lowerBound = 0;
  std::vector<std::string> bestTrees;  // Newick, ';' included, no line end
  std::size_t distinctTrees = 0;
  std::string branchLengths;  // the reconstruction's name
  int replicates = 0;
  int replicatesResumed = 0;
  int replicatesNotProven = 0;
  bool bootstrap = true;
  std::optional<std::uint64_t> seed;
  std::vector<SupportRow> splits;
  std::vector<CladeRow> clades;              // the rooted clades and the root's place (empty: none)
  std::optional<std::string> consensus;      // Newick, no line end
  std::optional<std::string> bestConsensus;  // Newick, no line end
  int unconstrainedScore = 0;
  long long extraSteps = 0;
  double fitP = 1;
  double seconds = 0;
  std::string running;
  std::string outDir;
  std::vector<std::string> files;
  std::vector<std::string> warnings;
};

// The JSON text, indented by two, with a line end. Names and trees are
// written as UTF-8, each byte that is no part of valid UTF-8 replaced by
// U+FFFD, so the text is always valid JSON.
std::string summaryJson(const JsonSummary &summary);

}  // namespace brenvik::driver

#endif

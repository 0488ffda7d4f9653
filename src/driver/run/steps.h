// The steps of one run (run.h), in the order runBrenvik takes them: read the
// inputs, open the run directory, search, write the outputs, build the
// report. Internal to src/driver/run.
#ifndef BRENVIK_DRIVER_RUN_STEPS_H
#define BRENVIK_DRIVER_RUN_STEPS_H

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/alignment_statistics.h"
#include "driver/cli/options.h"
#include "driver/output/report.h"
#include "driver/output/run_log.h"
#include "driver/output/tree_newick.h"
#include "driver/replicate.h"
#include "driver/results/checkpoint_file.h"
#include "driver/results/results_file.h"
#include "driver/run/run.h"
#include "driver/trees/clade_support.h"
#include "driver/trees/split_shares.h"
#include "driver/trees/split_support.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver::steps {

// `name` in the run directory `dir`.
std::string inDir(const std::string &dir, const char *name);

// Everything read and checked before the run directory is touched. With
// --order, the alignment's rows (and those of a replicate file) are in the
// order it gives.
struct Inputs {
  Alignment alignment;
  std::vector<Replicate> replicates;   // made by resampling or read from a file
  RunParameters parameters;            // what the results file records
  std::vector<TreeArrays> givenTrees;  // --evaluate: the trees read, checked against the rows
  AlignmentStatistics statistics;      // of the alignment
  // The notes and warnings of reading ("note: read 12 N as gaps ...",
  // "warning: ..."), given on standard error as they are met.
  std::vector<std::string> warnings;
};
Inputs readInputs(const Options &o);

// The run directory opened: the results file to append to, the searches
// that a resumed run finds done (by index, the alignment's included; an
// unproven one is searched again), and the alignment's checkpoint.
struct Records {
  std::string resultsPath;
  std::optional<ResultsWriter> writer;
  std::map<int, ReplicateResult> done;
  // Where the alignment's search keeps its checkpoint, and what search it is
  // of; the checkpoint a resumed run found there, to take up.
  std::string checkpointPath;
  CheckpointOwner checkpointOwner;
  std::optional<CheckpointContents> checkpoint;
  // What the run met, for its log: each warning and notice given on standard
  // error.
  std::vector<std::string> warnings;
};
// A new run (refusing to replace one unless forced) or the run to resume
// (refusing one made with other parameters).
Records openRunDirectory(const Options &o, const RunParameters &parameters);

// The replicates with a proven answer among the records.
int provenReplicates(const Records &records);

// How the searches ended.
struct SearchOutcome {
  int replicatesSearched = 0;  // replicates recorded by this run
  // When a signal stopped the searches once the alignment had an answer:
  // the run's closing message (the outputs are written from what is done,
  // and how to go on); empty otherwise.
  std::string stopped;
};

// Searches the alignment and every replicate without a proven answer yet
// with `backend`, recording each result as it comes, until the time limit
// (counted from `started`) or a signal. A signal before the alignment has
// any answer, and any failure, throws std::runtime_error saying what is kept
// and how to go on.
SearchOutcome searchAll(const Options &o, SearchBackend &backend, Inputs &in, Records &records,
                        bool progressBar, std::chrono::steady_clock::time_point started);

// What the outputs are made of once the searches are done: the alignment's
// best trees, the replicates' results in index order, and the splits of
// their best trees, counted once for every file that shows support.
struct Results {
  const ReplicateResult *best = nullptr;
  std::vector<ReplicateResult> sorted;
  SplitShares shares;
  CladeReport clades;  // the rooted clades of the first best tree (none without replicates)
};
// Closes the results file, leaving its records sorted, and counts the
// replicates' splits and the first best tree's clades. Every replicate must be answered unless the
// searches were `stopped` (then those answered).
Results finishResults(const Inputs &in, Records &records, bool stopped);

// Writes the tree files and the support files; returns the support (empty
// without replicates) and fills the summary's tree counts.
SupportReport writeTreeOutputs(const Options &o, const Inputs &in, const Results &results,
                               RunSummary &summary);

// Writes the picture (--svg) and the HTML report (with the consensus trees
// and, from the log, the command line, date and running).
void writeReport(const Options &o, const Inputs &in, const Results &results,
                 const SupportReport &support, const RunSummary &summary,
                 const ConsensusTrees &consensus, const RunLog &log);

// The replicates' trees (bootstrap.nwk), the consensus trees and trees.nex
// (the best and the consensus trees). Returns the consensus trees for the
// report and summary.json.
ConsensusTrees writeConsensusTrees(const Options &o, const Inputs &in, const Results &results);

// Adds to the report what the run's own files add: the pictures of the other
// best trees (with the support of their own splits), the consensus trees,
// and the command line, date, time taken and running from the log.
void addRunToReport(ReportData &report, const Inputs &in, const Results &results,
                    const ConsensusTrees &consensus, const RunLog &log);

// What the run log records, all but the summary and the end.
// `running` says where the searches ran (SearchBackend::runningText).
RunLog startRunLog(const Options &o, const RunEnvironment &env, const Inputs &in,
                   const Records &records, const std::string &running,
                   WallClock::time_point started);

// summary.json and then brenvik.log, the last files of a run.
void writeRunRecords(const Options &o, const Inputs &in, const Results &results,
                     const SupportReport &support, const ConsensusTrees &consensus,
                     const RunSummary &summary, RunLog log);

// The reference tree drawn in text with its support, and the note on the
// root's two supports when it has them.
std::string referenceTreeText(const Inputs &in, const Results &results,
                              const SupportReport &support);

}  // namespace brenvik::driver::steps

#endif

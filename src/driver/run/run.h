// One run of brenvik: read the alignment, make or read the replicates, search
// the alignment and every replicate (in this process or over PVM), and write
// the outputs into the output directory.
#ifndef BRENVIK_DRIVER_RUN_RUN_H
#define BRENVIK_DRIVER_RUN_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver/cli/options.h"
#include "driver/execution/search_backend.h"

namespace brenvik::driver {

// The files of a run, in its output directory.
inline constexpr const char *kResultsFile = "results.txt";
inline constexpr const char *kBestTreesFile = "best.trees";
inline constexpr const char *kBestNewickFile = "best.nwk";
inline constexpr const char *kDistinctTreesFile = "distinct.trees";
inline constexpr const char *kDistinctNewickFile = "distinct.nwk";
inline constexpr const char *kSupportTableFile = "support.tsv";
inline constexpr const char *kSupportNewickFile = "support.nwk";
inline constexpr const char *kCladeTableFile = "clades.tsv";
inline constexpr const char *kReportFile = "report.html";
inline constexpr const char *kHistorySvgFile = "history.svg";
inline constexpr const char *kBootstrapNewickFile = "bootstrap.nwk";
inline constexpr const char *kConsensusFile = "consensus.nwk";
inline constexpr const char *kBestConsensusFile = "best.consensus.nwk";
inline constexpr const char *kNexusTreesFile = "trees.nex";
inline constexpr const char *kSummaryJsonFile = "summary.json";
inline constexpr const char *kLogFile = "brenvik.log";
inline constexpr const char *kNearFile = "near.tsv";
// The alignment's exact search cut short, for --resume (results/checkpoint_file.h).
inline constexpr const char *kCheckpointFile = "alignment.checkpoint";
inline constexpr const char *kUnconstrainedFile = "unconstrained.nwk";
inline constexpr const char *kEvaluateFile = "evaluate.tsv";

// Every file a run may write, in the order a reader meets them: the files
// --force replaces and summary.json's list of the files written.
inline constexpr const char *kRunFiles[] = {
    kBestTreesFile,       kBestNewickFile, kBestConsensusFile, kDistinctTreesFile,
    kDistinctNewickFile,  kNearFile,       kUnconstrainedFile, kEvaluateFile,
    kBootstrapNewickFile, kConsensusFile,  kNexusTreesFile,    kSupportTableFile,
    kSupportNewickFile,   kCladeTableFile, kReportFile,        kHistorySvgFile,
    kResultsFile,         kCheckpointFile, kSummaryJsonFile,   kLogFile};

struct RunSummary {
  std::string alignment;  // the alignment file, as given
  int rows = 0;
  int columns = 0;
  int bestScore = 0;
  // Whether the best score is proven optimal, and when not, what is proven
  // (no tree scores below lowerBound) and why the search was cut short.
  bool proven = true;
  int lowerBound = 0;
  std::size_t bestTrees = 0;  // rooted
  // Partial histories the exact searches of this run explored (summary.json's
  // explored).
  long long explored = 0;
  std::size_t distinctTrees = 0;  // distinct unrooted
  int replicates = 0;             // asked for
  int replicatesResumed = 0;      // found done in the results file (--resume)
  int replicatesSearched = 0;     // searched by this run
  int replicatesNotProven = 0;    // replicates whose answer is not proven optimal
  // The fit of the duplication model: the best unconstrained score, the
  // signed-rank test of the first best tree against that tree, and its line.
  int unconstrainedScore = 0;
  long long extraSteps = 0;
  double fitP = 1;
  std::string fitLine;
  // --evaluate: the table of the given trees, shown after the summary.
  std::string evaluationTable;
  bool bootstrap = true;  // resampled (else read from a file)
  std::uint64_t seed = 0;
  double seconds = 0.0;
  std::string outDir;
  // The reference tree drawn in text with its support, for the terminal
  // after the summary.
  std::string treeText;
  // When a signal stopped the run: its closing message for standard error
  // (the outputs hold what was done; how to go on). Empty otherwise.
  std::string stopped;
};

// What the program gives a run besides its options.
struct RunEnvironment {
  bool progressBar = false;  // draw the progress line or bar on standard error
  // The program's arguments, argv[0] included, for the run log and the
  // report.
  std::vector<std::string> commandLine;
  // Makes the run's search backend. The program passes makeBackend
  // (execution/pvm/pvm_backends.h: every engine, in this process or over
  // PVM); left null, the run makes the in-process ones and refuses --pvm,
  // so that the rest of the driver and its tests need not link PVM.
  BackendMaker makeBackend = nullptr;
};

// Runs the options (validated by validateOptions). Warnings (a torn results
// line left out by --resume) go to standard error. A run stopped by a signal
// once the alignment has an answer writes its outputs from what was done and
// says so in `stopped`; any failure throws an exception whose what() is one
// line.
RunSummary runBrenvik(const Options &options, const RunEnvironment &environment = {});

// The summary printed on standard output at the end of a run.
std::string summaryText(const RunSummary &summary);

// The plain line of an answer not proven optimal: "not proven optimal: best
// 2982, proven lower bound 2950 (gap 1.1%)".
std::string notProvenLine(int best, int lowerBound);

}  // namespace brenvik::driver

#endif

// One run of brenvik: read the alignment, make or read the replicates, search
// the alignment and every replicate (in this process or over PVM), and write
// the outputs into the output directory.
#ifndef BRENVIK_DRIVER_RUN_RUN_H
#define BRENVIK_DRIVER_RUN_RUN_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/cli/options.h"
#include "driver/execution/pvm/exact_farm.h"
#include "driver/execution/pvm/farm.h"

namespace brenvik::driver {

// The files of a run, in its output directory.
inline constexpr const char *kResultsFile = "results.txt";
inline constexpr const char *kBestTreesFile = "best.trees";
inline constexpr const char *kBestNewickFile = "best.nwk";
inline constexpr const char *kDistinctTreesFile = "distinct.trees";
inline constexpr const char *kDistinctNewickFile = "distinct.nwk";
inline constexpr const char *kSupportTableFile = "support.tsv";
inline constexpr const char *kSupportNewickFile = "support.nwk";
inline constexpr const char *kReportFile = "report.html";
inline constexpr const char *kHistorySvgFile = "history.svg";
inline constexpr const char *kBootstrapNewickFile = "bootstrap.nwk";
inline constexpr const char *kConsensusFile = "consensus.nwk";
inline constexpr const char *kBestConsensusFile = "best.consensus.nwk";
inline constexpr const char *kSummaryJsonFile = "summary.json";
inline constexpr const char *kLogFile = "brenvik.log";
inline constexpr const char *kNearFile = "near.tsv";

struct RunSummary {
  std::string alignment;  // the alignment file, as given
  int rows = 0;
  int columns = 0;
  int bestScore = 0;
  std::size_t bestTrees = 0;      // rooted
  std::size_t distinctTrees = 0;  // distinct unrooted
  int replicates = 0;             // asked for
  int replicatesResumed = 0;      // found done in the results file (--resume)
  int replicatesSearched = 0;     // searched by this run
  bool bootstrap = true;          // resampled (else read from a file)
  std::uint64_t seed = 0;
  double seconds = 0.0;
  std::string outDir;
  // The reference tree drawn in text with its support, for the terminal
  // after the summary.
  std::string treeText;
};

// Where a run finds the PVM worker program: `workerPath` when not empty,
// else the search's worker (brenvik_exact_worker for the exact search,
// brenvik_slave for the exhaustive one) in the directory of the running
// program.
struct RunEnvironment {
  std::string workerPath;
  bool progressBar = false;  // draw the progress bar on standard error
  // The program's arguments, argv[0] included, for the run log and the
  // report.
  std::vector<std::string> commandLine;
  // The search over PVM (runOverPvm, from brenvik_driver_pvm). The program sets
  // it; the rest of the driver and its tests do not link PVM. Empty: --pvm
  // is refused.
  std::function<void(const std::vector<Replicate> &, int, int, const PvmSettings &,
                     const std::function<void(ReplicateResult &&)> &, PvmRunStats *)>
      searchOverPvm;
  // The exact search over PVM (runExactOverPvm); set with searchOverPvm.
  std::function<void(const ExactJobs &, const PvmSettings &,
                     const std::function<void(ReplicateResult &&)> &,
                     const std::function<void(const ExactFarmProgress &)> &, PvmRunStats *)>
      searchExactOverPvm;
};

// Runs the options (validated by validateOptions). Warnings (a torn results
// line left out by --resume) go to standard error. Any failure throws an
// exception whose what() is one line.
RunSummary runBrenvik(const Options &options, const RunEnvironment &environment = {});

// The summary printed on standard output at the end of a run.
std::string summaryText(const RunSummary &summary);

// The program `name` (a worker: brenvik_slave, brenvik_exact_worker) in the
// directory of the running program (/proc/self/exe).
std::string workerBesideProgram(const std::string &name);

}  // namespace brenvik::driver

#endif

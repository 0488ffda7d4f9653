// Steps 6 and 7 of a run: the files for other tools and for looking back at
// the run (the replicates' trees, the consensus trees, summary.json and
// brenvik.log), and what they add to the report and the terminal.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "config.h"
#include "driver/output/atomic_file.h"
#include "driver/output/json_summary.h"
#include "driver/output/newick.h"
#include "driver/output/nexus_trees.h"
#include "driver/output/text_tree.h"
#include "driver/run/steps.h"
#include "driver/trees/branch_lengths.h"

namespace brenvik::driver::steps {

namespace {

// The files of the run directory that this run wrote, in the order a reader
// meets them, summary.json and brenvik.log (written after the list) included.
std::vector<std::string> runFiles(const std::string &dir) {
  // The result follows the order of kRunFiles, and what decides is whether a file is on disk at
  // the time of the call, so the call belongs after the other outputs are written.
  std::vector<std::string> files;
  for (const char *name : kRunFiles) {
    std::error_code ec;
    // Wrapping the constants in std::string makes these comparisons of text; two plain const char
    // pointers would be compared by address.
    const bool last = name == std::string(kSummaryJsonFile) || name == std::string(kLogFile);
    // The error_code overload does not throw: a file whose state cannot be read is left off the
    // list instead of ending the run.
    if (last || std::filesystem::exists(inDir(dir, name), ec)) files.push_back(name);
  }
  return files;
}

// Rounds to two decimals, so 3.14159 gives "3.14 s"; snprintf cuts a longer text to the buffer.
std::string secondsText(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", seconds);
  return buf;
}

// True when the reference tree's root has two internal children: the split
// they make is shown beside both.
bool rootSplitShownTwice(const tree *t, const SupportReport &support) {
  // The root is slot 0, and a first child of -1 marks a leaf. One leaf below the root, or one
  // child without a support value, is enough to answer false.
  for (int child : {t->children[0][0], t->children[0][1]}) {
    if (t->children[child][0] == -1) return false;
    // The size test has to come first: nodeSupport may be shorter than the tree's slots, and the
    // entry is read only when it exists.
    if (static_cast<std::size_t>(child) >= support.nodeSupport.size() ||
        !support.nodeSupport[static_cast<std::size_t>(child)]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The texts returned are used again by addRunToReport and writeRunRecords, so this step runs
// before both.
ConsensusTrees writeConsensusTrees(const Options &o, const Inputs &in, const Results &results) {
  const std::vector<std::string> &names = in.alignment.names;
  if (!results.sorted.empty()) {
    writeFileAtomically(inDir(o.out, kBootstrapNewickFile), bootstrapNewick(results.sorted, names));
  }
  // An empty consensus text means there is none to write, and its file is then not made; the NEXUS
  // file below is written in every case.
  ConsensusTrees trees = consensusTrees(results.best->trees, results.shares, names);
  if (!trees.majority.empty()) writeFileAtomically(inDir(o.out, kConsensusFile), trees.majority);
  if (!trees.strict.empty()) writeFileAtomically(inDir(o.out, kBestConsensusFile), trees.strict);
  const TreeList bestList(results.best->trees, in.parameters.rows);
  writeFileAtomically(inDir(o.out, kNexusTreesFile),
                      nexusTrees(bestList, names, in.alignment.rows, trees));
  return trees;
}

// Expects report.picture to be filled already, since each further picture starts as a copy of it,
// and log.seconds to be set by the caller, since startRunLog leaves it alone.
void addRunToReport(ReportData &report, const Inputs &in, const Results &results,
                    const ConsensusTrees &consensus, const RunLog &log) {
  const std::vector<TreeArrays> &best = results.best->trees;
  report.bestTreeCount = best.size();
  // Bounds the pictures drawn, the first tree included. With 3 best trees and a limit of at least
  // 3, the loop adds best[1] and best[2]; with a single tree it adds none.
  const std::size_t drawn = std::min(best.size(), kMaxReportPictures);
  for (std::size_t k = 1; k < drawn; ++k) {
    PictureInput picture = report.picture;
    picture.tree = best[k];
    // The copied support belongs to the slots of another tree, so it is dropped even when no
    // replicates exist to compute new values from.
    picture.support.clear();
    picture.cladeSupport.clear();
    if (!results.sorted.empty()) {
      picture.support = computeSupport(best[k], results.shares, in.parameters.rows).nodeSupport;
      picture.cladeSupport = cladeSupportBySlot(
          cladeSupport(best[k], results.sorted, in.parameters.rows), best[k], in.parameters.rows);
    }
    report.otherPictures.push_back(std::move(picture));
  }
  // Without a line end, find gives npos and substr keeps the whole text; an empty consensus stays
  // empty.
  auto stripped = [](const std::string &line) { return line.substr(0, line.find('\n')); };
  report.consensus = stripped(consensus.majority);
  report.bestConsensus = stripped(consensus.strict);
  // Inserted at the front, so these rows come before the parameters the report already holds.
  report.parameters.insert(report.parameters.begin(), {{"command line", log.commandLine},
                                                       {"started", dateText(log.started)},
                                                       {"time taken", secondsText(log.seconds)},
                                                       {"running", log.execution},
                                                       {"scoring kernel", log.kernel}});
}

// Fills in what is known before the searches end; writeRunRecords later adds the end time, the
// duration and the summary.
RunLog startRunLog(const Options &o, const RunEnvironment &env, const Inputs &in,
                   const Records &records, const std::string &running,
                   WallClock::time_point started) {
  RunLog log;
  log.version = BRENVIK_VERSION;
  log.commandLine = commandLineText(env.commandLine);
  log.started = started;
  log.execution = running;
  log.kernel = scoringKernelName(o.search == SearchEngine::Exhaustive);
  if (o.pvm) log.kernel += " on this host (each worker chooses its own)";
  log.input = o.alignment + ": " + formatTitle(in.alignment.format) + ", " +
              std::to_string(in.parameters.rows) + " sequences, " +
              std::to_string(in.parameters.columns) + " columns";
  if (!o.order.empty()) log.input += ", rows in the order of " + o.order;
  log.sites = statisticsText(in.statistics);
  // The input's warnings come first, then those gathered while opening the run directory, such as
  // a torn results line.
  log.warnings = in.warnings;
  log.warnings.insert(log.warnings.end(), records.warnings.begin(), records.warnings.end());
  return log;
}

// Takes the log by value because it completes its own copy before writing it; the summary must be
// final by now, as both files are made from it.
void writeRunRecords(const Options &o, const Inputs &in, const Results &results,
                     const SupportReport &support, const ConsensusTrees &consensus,
                     const RunSummary &summary, RunLog log) {
  JsonSummary j;
  j.version = BRENVIK_VERSION;
  j.alignment = o.alignment;
  j.format = formatValue(in.alignment.format);
  j.rows = summary.rows;
  j.columns = summary.columns;
  j.variableSites = in.statistics.variable;
  j.informativeSites = in.statistics.informative;
  j.gapFraction = in.statistics.gapFraction;
  j.bestScore = summary.bestScore;
  j.proven = summary.proven;
  j.lowerBound = summary.lowerBound;
  const TreeList bestList(results.best->trees, in.parameters.rows);
  for (std::size_t k = 0; k < bestList.size(); ++k) {
    const tree *t = bestList.at(k);
    j.bestTrees.push_back(
        newickOfTree(t, in.alignment.names, {}, acctranBranchLengths(t, in.alignment.rows)));
  }
  // Taken from bestCount() and not from the list's size, because a list cut by --max-trees holds
  // only the first trees.
  j.bestTreesRooted = results.best->bestCount();
  j.distinctTrees = summary.distinctTrees;
  j.explored = summary.explored;
  j.branchLengths = kBranchLengthMethod;
  j.replicates = summary.replicates;
  j.replicatesResumed = summary.replicatesResumed;
  j.replicatesNotProven = summary.replicatesNotProven;
  j.unconstrainedScore = summary.unconstrainedScore;
  j.extraSteps = summary.extraSteps;
  j.fitP = summary.fitP;
  j.bootstrap = summary.bootstrap;
  // Replicates read from a file have no seed, so the field is then left as JsonSummary starts it.
  if (summary.bootstrap) j.seed = summary.seed;
  if (!results.sorted.empty()) {
    j.splits = supportRowsOf(support, in.alignment.names);
    j.clades = cladeRowsOf(results.clades, in.alignment.names);
  }
  // Unlike the report's version, an empty text becomes nullopt here, which keeps "no consensus"
  // distinct from an empty string.
  auto line = [](const std::string &text) -> std::optional<std::string> {
    if (text.empty()) return std::nullopt;
    return text.substr(0, text.find('\n'));
  };
  j.consensus = line(consensus.majority);
  j.bestConsensus = line(consensus.strict);
  j.seconds = summary.seconds;
  j.running = log.execution;
  j.outDir = o.out;
  j.files = runFiles(o.out);
  // The data's warnings only: what happened to this process (a resumed
  // line, a lost worker) is the log's, so a resumed run's summary equals an
  // uninterrupted run's.
  j.warnings = in.warnings;
  writeFileAtomically(inDir(o.out, kSummaryJsonFile), summaryJson(j));

  // The duration comes from the summary and is not measured again, so brenvik.log and summary.json
  // give the same seconds.
  log.ended = WallClock::now();
  log.seconds = summary.seconds;
  log.summary = summaryText(summary);
  writeFileAtomically(inDir(o.out, kLogFile), runLogText(log));
}

// Needs at least one best tree, since front() of an empty list is undefined. The TreePtr keeps the
// tree alive while the calls below use its raw pointer.
std::string referenceTreeText(const Inputs &in, const Results &results,
                              const SupportReport &support) {
  const TreePtr t = treeFromArrays(results.best->trees.front(), in.parameters.rows);
  std::string text = "\nThe first best tree";
  text += results.sorted.empty() ? ":\n" : ", with the support of its splits in percent:\n";
  text += textTree(t.get(), in.alignment.names, supportLabels(support));
  if (rootSplitShownTwice(t.get(), support)) {
    text += "(the two values beside the root's children are one split, shown twice)\n";
  }
  return text;
}

}  // namespace brenvik::driver::steps

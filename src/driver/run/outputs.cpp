// Steps 4 and 5 of a run: once every search is done, the tree files, the
// support files, the picture and the report.
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "config.h"
#include "driver/execution/local_search.h"
#include "driver/output/atomic_file.h"
#include "driver/output/history_picture.h"
#include "driver/output/near_file.h"
#include "driver/output/newick.h"
#include "driver/output/report.h"
#include "driver/output/support_text.h"
#include "driver/output/tree_list_file.h"
#include "driver/run/steps.h"
#include "driver/trees/branch_lengths.h"
#include "driver/trees/signed_rank_test.h"

namespace brenvik::driver::steps {

namespace {

// Builds the report's table of name and value pairs, in the order they are listed here. It reads
// the scores and tree counts from the summary, so writeTreeOutputs must have filled them in.
std::vector<std::pair<std::string, std::string>> reportParameters(const Options &o,
                                                                  const Inputs &in,
                                                                  const Results &results,
                                                                  const RunSummary &summary) {
  const bool none = results.sorted.empty();
  const std::string replicates =
      none ? std::string("none")
           : std::to_string(results.sorted.size()) +
                 (summary.bootstrap ? ", bootstrap" : ", from " + o.replicates);
  return {{"alignment", o.alignment + " (" + std::to_string(in.parameters.rows) + " sequences, " +
                            std::to_string(in.parameters.columns) + " columns)"},
          {"sites", statisticsText(in.statistics)},
          {"replicates", replicates},
          {"seed", summary.bootstrap && !none ? std::to_string(summary.seed) : std::string("-")},
          {"best score", std::to_string(summary.bestScore)},
          {"best trees", std::to_string(summary.bestTrees) + " rooted, " +
                             std::to_string(summary.distinctTrees) + " distinct unrooted"},
          {"version", BRENVIK_VERSION}};
}

}  // namespace

// Gathers the finished searches into one ordered set and derives the shares and clade support from
// it. Later steps work from this result, so it has to run after the last search has recorded its
// answer.
Results finishResults(const Inputs &in, Records &records, bool stopped) {
  // Closed first because the same path is written again, in sorted order, at the end of this
  // function.
  records.writer->close();
  Results results;
  for (int k = 0; k < in.parameters.replicates; ++k) {
    auto it = records.done.find(k);
    if (it != records.done.end()) {
      results.sorted.push_back(it->second);
    } else if (!stopped) {
      throw std::runtime_error("replicate " + std::to_string(k) + " was never answered");
    }
  }
  // A pointer into records.done, so records must outlive the results and keep this entry. at()
  // throws when the alignment has no result, even for a stopped run.
  results.best = &records.done.at(kAlignmentIndex);
  results.shares = replicateShares(results.sorted, in.parameters.rows);
  // Clade support is measured on the first best tree, the same one that the support table and the
  // picture use.
  if (!results.sorted.empty()) {
    results.clades = cladeSupport(results.best->trees.front(), results.sorted, in.parameters.rows);
  }
  writeSortedResults(records.resultsPath, in.parameters, *results.best, results.sorted);
  return results;
}

// Besides writing files, this fills in the scores, proof state and tree counts of the summary,
// which writeReport reads. It therefore has to be called before writeReport.
SupportReport writeTreeOutputs(const Options &o, const Inputs &in, const Results &results,
                               RunSummary &summary) {
  const std::vector<std::string> &names = in.alignment.names;
  const TreeList bestList(results.best->trees, in.parameters.rows);
  const TreeList distinct = distinctTrees(bestList);
  writeTreeListFile(inDir(o.out, kBestTreesFile), bestList);
  const std::vector<std::string> &rows = in.alignment.rows;
  writeFileAtomically(inDir(o.out, kBestNewickFile), newickListWithLengths(bestList, names, rows));
  writeTreeListFile(inDir(o.out, kDistinctTreesFile), distinct);
  writeFileAtomically(inDir(o.out, kDistinctNewickFile),
                      newickListWithLengths(distinct, names, rows));
  // With keepWithin at 0 no such file is written.
  if (o.keepWithin > 0) {
    writeFileAtomically(inDir(o.out, kNearFile),
                        nearTreesText(*results.best, in.parameters.rows, names, o.maxTrees));
  }
  summary.bestScore = results.best->score;
  summary.proven = results.best->proven;
  summary.lowerBound = results.best->provenLowerBound();
  // Counts over the replicates that were answered, so after a stop it is a part of sorted.size(),
  // not of the number asked for.
  summary.replicatesNotProven =
      static_cast<int>(std::count_if(results.sorted.begin(), results.sorted.end(),
                                     [](const ReplicateResult &r) { return !r.proven; }));
  summary.bestTrees = static_cast<std::size_t>(results.best->bestCount());
  summary.distinctTrees = distinct.size();
  // The summary is complete by now. Without replicates the support files are not written and the
  // caller gets an empty report, which it must not read as support of zero.
  if (results.sorted.empty()) return {};
  SupportReport support =
      computeSupport(results.best->trees.front(), results.shares, in.parameters.rows);
  writeFileAtomically(inDir(o.out, kSupportTableFile), supportTableText(support, names));
  writeFileAtomically(inDir(o.out, kCladeTableFile), cladeTableText(results.clades, names));
  // Support and branch lengths are both attached to the first best tree, so they have to be
  // computed on that same tree.
  writeFileAtomically(
      inDir(o.out, kSupportNewickFile),
      supportNewick(bestList.head(), support, names, acctranBranchLengths(bestList.head(), rows)));
  return support;
}

void writeReport(const Options &o, const Inputs &in, const Results &results,
                 const SupportReport &support, const RunSummary &summary,
                 const ConsensusTrees &consensus, const RunLog &log) {
  const std::vector<std::string> &names = in.alignment.names;
  const TreeList bestList(results.best->trees, in.parameters.rows);
  // The picture of the first best tree's duplication history.
  PictureInput picture;
  // The branch lengths further down are taken from bestList.head(). The two must be the same tree,
  // or the lengths would not belong to the history drawn.
  picture.tree = results.best->trees.front();
  picture.names = names;
  // Tests the same list that decided whether support was computed; without replicates both support
  // fields of the picture stay at their defaults.
  if (!results.sorted.empty()) {
    picture.support = support.nodeSupport;
    picture.cladeSupport = cladeSupportBySlot(results.clades, picture.tree, in.parameters.rows);
  }
  picture.facts = {summary.bestScore, summary.bestTrees, summary.distinctTrees,
                   static_cast<int>(results.sorted.size()),
                   summary.bootstrap ? std::optional<std::uint64_t>(summary.seed) : std::nullopt};
  if (o.svg) writeFileAtomically(inDir(o.out, kHistorySvgFile), historySvg(picture));
  ReportData report;
  report.title = o.alignment;
  // The flag with each note selects the caution style. An unproven best score is shown with its
  // lower bound, so the reader sees how wide the gap is.
  if (!summary.proven) {
    report.notes.push_back({notProvenLine(summary.bestScore, summary.lowerBound), true});
  }
  if (summary.replicatesNotProven > 0) {
    report.notes.push_back({std::to_string(summary.replicatesNotProven) + " of " +
                                std::to_string(results.sorted.size()) +
                                " replicates are not proven optimal: their best trees, found by "
                                "a search cut short, count in the support as the others do",
                            true});
  }
  // An empty line means there is no fit to report. Whoever calls this must set fitLine and fitP
  // together beforehand; the note turns to caution below the same level that modelFitLine uses for
  // its verdict.
  if (!summary.fitLine.empty()) {
    report.notes.push_back({"Model fit: " + summary.fitLine, summary.fitP < kSignificanceLevel});
  }
  for (const std::string &w : in.warnings) {
    // rfind with position 0 looks only at the start, so "warning: short rows" is marked and "no
    // warning" is not.
    report.notes.push_back({w, w.rfind("warning", 0) == 0});  // warnings in the caution style
  }
  report.picture = picture;
  report.branchLengths = acctranBranchLengths(bestList.head(), in.alignment.rows);
  // Every listed best tree goes into the report, whereas the picture and the branch lengths cover
  // just the first.
  for (std::size_t k = 0; k < bestList.size(); ++k) {
    report.bestTrees.push_back(newickOfTree(bestList.at(k), names));
  }
  if (!results.sorted.empty()) {
    report.support = supportRowsOf(support, names);
    report.clades = cladeRowsOf(results.clades, names);
  }
  report.parameters = reportParameters(o, in, results, summary);
  // Receives the report after its own fields are filled and before it becomes HTML; anything added
  // after reportHtml would not reach the file.
  addRunToReport(report, in, results, consensus, log);
  writeFileAtomically(inDir(o.out, kReportFile), reportHtml(report));
}

}  // namespace brenvik::driver::steps

/*
 * Sets the first best duplication tree against other trees by comparing, column by column, how
 * many changes each tree needs. fitModel searches for the best tree of any shape and
 * evaluateGivenTrees takes the user's trees; both turn trees into change counts in the same way
 * and hand the pairs to the signed-rank test. The remaining functions put those results into a
 * sentence, a table and files. The searches must be finished first, with at least one best tree in
 * the results.
 */
#include "driver/run/model_fit.h"

#include <cstdio>

#include "driver/output/atomic_file.h"
#include "driver/output/newick.h"
#include "driver/trees/branch_lengths.h"
#include "driver/trees/history.h"
#include "driver/trees/tree_records.h"
#include "engines/planes/packed_alignment.h"
#include "engines/unconstrained/unconstrained.h"

namespace brenvik::driver::steps {

using planes::rowPointers;

namespace {

// Rebuilds the linked tree from its arrays and counts the changes in each column. Both sides of a
// test come from here over the same rows, so equal positions mean the same column.
std::vector<int> changesOf(const TreeArrays &arrays, const Inputs &in) {
  const TreePtr t = treeFromArrays(arrays, in.parameters.rows);
  return columnChanges(t.get(), in.alignment.rows);
}

}  // namespace

ModelFit fitModel(const Options &o, const Inputs &in, const Results &results) {
  // These point into the strings of in.alignment, and the settings hold only the bare array, so
  // both have to stay alive and unchanged until the search returns.
  const std::vector<const char *> rows = rowPointers(in.alignment.rows);
  UnconstrainedSettings s;
  s.rows = rows.data();
  s.nrows = in.parameters.rows;
  s.ncols = in.parameters.columns;
  // Zero or a negative thread count becomes one thread.
  s.threads = o.threads > 0 ? o.threads : 1;
  s.seed = o.seed;
  s.startTrees = {results.best->trees.front()};
  const UnconstrainedResult found = unconstrainedSearch(s);
  ModelFit fit;
  fit.unconstrainedScore = found.best;
  fit.unconstrainedTree = found.tree;
  fit.searchFinished = found.finished;
  // The order matters: the first tree's steps are reported as extra over the second's. Swapped,
  // the sentence of modelFitLine would be wrong.
  fit.test = templetonTest(changesOf(results.best->trees.front(), in), changesOf(found.tree, in));
  return fit;
}

std::vector<Evaluation> evaluateGivenTrees(const Inputs &in, const Results &results) {
  const std::vector<int> best = changesOf(results.best->trees.front(), in);
  std::vector<Evaluation> out;
  for (std::size_t k = 0; k < in.givenTrees.size(); ++k) {
    const TreeArrays &given = in.givenTrees[k];
    Evaluation e;
    e.number = static_cast<int>(k) + 1;
    const std::vector<int> changes = changesOf(given, in);
    // The score is the sum over the columns: changes of 2, 0 and 3 give 5.
    for (int c : changes) e.score += c;
    e.duplicationTree = isDuplicationTree(given, in.parameters.rows);
    e.test = templetonTest(changes, best);
    out.push_back(e);
  }
  return out;
}

std::string pValueText(double p) {
  char buf[32];
  // The bound is where %g itself turns to an exponent, so larger values stay plain decimals:
  // 0.000123456 gives 0.0001235, while 0.000000213 gives 2.1e-07.
  if (p >= 1e-4) {
    std::snprintf(buf, sizeof buf, "%.4g", p);
  } else {
    std::snprintf(buf, sizeof buf, "%.2g", p);
  }
  return buf;
}

std::string modelFitLine(const ModelFit &fit) {
  const long long extra = fit.test.extraSteps;
  std::string line = "the duplication model costs " + std::to_string(extra) +
                     (extra == 1 ? " extra step" : " extra steps") +
                     " over the best unconstrained tree (p = " + pValueText(fit.test.p) + "): ";
  // The comparison is strict, so a p-value equal to the level still reads as fitting.
  line += fit.test.p < kSignificanceLevel
              ? "the family may not fit: the rows may be out of chromosome order, or the "
                "history not purely tandem"
              : "the family fits";
  return line;
}

void writeModelFitFiles(const Options &o, const Inputs &in, const ModelFit &fit,
                        const std::vector<Evaluation> &evaluations) {
  const TreePtr t = treeFromArrays(fit.unconstrainedTree, in.parameters.rows);
  writeFileAtomically(inDir(o.out, kUnconstrainedFile),
                      newickOfTree(t.get(), in.alignment.names, {},
                                   acctranBranchLengths(t.get(), in.alignment.rows)) +
                          "\n");
  // Without --evaluate only the unconstrained tree is written, and evaluate.tsv is left alone.
  if (o.evaluate.empty()) return;
  std::string tsv = "tree\tscore\tduplication_tree\textra_steps\tp_value\n";
  for (const Evaluation &e : evaluations) {
    tsv += std::to_string(e.number) + "\t" + std::to_string(e.score) + "\t" +
           (e.duplicationTree ? "yes" : "no") + "\t" + std::to_string(e.test.extraSteps) + "\t" +
           pValueText(e.test.p) + "\n";
  }
  writeFileAtomically(inDir(o.out, kEvaluateFile), tsv);
}

std::string evaluationTable(const std::vector<Evaluation> &evaluations) {
  std::string out = "\nGiven trees against the first best tree (one-sided signed-rank test):\n";
  char buf[160];
  std::snprintf(buf, sizeof buf, "%6s %9s %17s %12s %10s\n", "tree", "score", "duplication tree",
                "extra steps", "p-value");
  out += buf;
  for (const Evaluation &e : evaluations) {
    // The widths repeat those of the heading and must change with it. A normal line takes 54
    // characters of fields, 4 spaces and a newline, 59 in all, well within the buffer.
    std::snprintf(buf, sizeof buf, "%6d %9d %17s %12lld %10s\n", e.number, e.score,
                  e.duplicationTree ? "yes" : "no", e.test.extraSteps,
                  pValueText(e.test.p).c_str());
    out += buf;
  }
  return out;
}

}  // namespace brenvik::driver::steps

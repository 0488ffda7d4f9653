// Does the family fit the tandem-duplication model? After the searches, the
// best duplication tree is set against the best tree of any shape (the
// unconstrained search) and against each tree the user gives (--evaluate),
// column by column, by Templeton's signed-rank test (trees/signed_rank_test.h).
// Internal to src/driver/run.
#ifndef BRENVIK_DRIVER_RUN_MODEL_FIT_H
#define BRENVIK_DRIVER_RUN_MODEL_FIT_H

#include <string>
#include <vector>

#include "driver/run/steps.h"
#include "driver/trees/signed_rank_test.h"

namespace brenvik::driver::steps {

// The best duplication tree against the best unconstrained tree.
struct ModelFit {
  int unconstrainedScore = 0;
  TreeArrays unconstrainedTree;
  bool searchFinished = true;  // false when the unconstrained search was cut short
  SignedRankTest test;         // tree A: the first best duplication tree; B: the unconstrained
};

// One given tree scored and tested against the first best tree.
struct Evaluation {
  int number = 0;  // 1, 2, ... in the order of the file
  int score = 0;
  bool duplicationTree = false;  // a duplication tree of the rows in their order
  SignedRankTest test;           // tree A: the given tree; B: the first best tree
};

// Searches the best unconstrained tree (starting from the best duplication
// tree, so it never ends above it) and tests the difference.
ModelFit fitModel(const Options &o, const Inputs &in, const Results &results);

// Scores and tests every tree of --evaluate (read with the inputs).
std::vector<Evaluation> evaluateGivenTrees(const Inputs &in, const Results &results);

// The plain line of the fit for the summary, the log and the report: "the
// duplication model costs 12 extra steps over the best unconstrained tree (p
// = 0.34): the family fits".
std::string modelFitLine(const ModelFit &fit);

// Writes unconstrained.nwk and, with --evaluate, evaluate.tsv.
void writeModelFitFiles(const Options &o, const Inputs &in, const ModelFit &fit,
                        const std::vector<Evaluation> &evaluations);

// The evaluations as a table for standard output: a header line, then one
// line per tree (tree, score, duplication tree, extra steps, p-value).
std::string evaluationTable(const std::vector<Evaluation> &evaluations);

// A p-value as the outputs write it: four significant digits, or "< 1e-300"
// style scientific notation for very small ones ("0.3412", "2.1e-07").
std::string pValueText(double p);

}  // namespace brenvik::driver::steps

#endif

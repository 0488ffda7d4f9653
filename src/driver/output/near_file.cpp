/*
 * Writes the best trees and then the near ones as tab-separated lines, rebuilding each tree from
 * its arrays for its own line, with one line limit running through both lists.
 */
#include "driver/output/near_file.h"

#include "driver/output/newick.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver {

namespace {

std::string nearLine(int score, const TreeArrays &arrays, int nrows,
                     const std::vector<std::string> &names) {
  const TreePtr t = treeFromArrays(arrays, nrows);
  return std::to_string(score) + "\t" + parenthesisedForm(t.get()) + ";\t" +
         newickOfTree(t.get(), names) + "\n";
}

}  // namespace

std::string nearTreesText(const ReplicateResult &alignment, int nrows,
                          const std::vector<std::string> &names, long long maxTrees) {
  std::string out;
  // A countdown from -1 moves away from 0, so nothing is cut. With maxTrees 2 the tests see 2, 1,
  // 0, and a third tree ends the text.
  long long left = maxTrees > 0 ? maxTrees : -1;
  for (const TreeArrays &t : alignment.trees) {
    if (left-- == 0) return out;
    out += nearLine(alignment.score, t, nrows, names);
  }
  for (const ScoredTree &s : alignment.near) {
    if (left-- == 0) return out;
    out += nearLine(s.score, s.tree, nrows, names);
  }
  return out;
}

}  // namespace brenvik::driver

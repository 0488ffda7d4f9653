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
                          const std::vector<std::string> &names) {
  std::string out;
  for (const TreeArrays &t : alignment.trees) out += nearLine(alignment.score, t, nrows, names);
  for (const ScoredTree &s : alignment.near) out += nearLine(s.score, s.tree, nrows, names);
  return out;
}

}  // namespace brenvik::driver

#include "driver/trees/split_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "driver/trees/tree_records.h"
#include "support/splits.h"

namespace brenvik::driver {

namespace {

int popcount(unsigned v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

// The rounded percent as a node label ("87").
std::string labelOf(double percent) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", percent);
  return buf;
}

}  // namespace

SupportReport computeSupport(const tree *reference, const std::vector<ReplicateResult> &replicates,
                             int nrows) {
  SupportReport report;
  report.replicates = static_cast<int>(replicates.size());
  const int cells = supportTableSize(nrows);
  std::vector<float> table(static_cast<std::size_t>(cells), 0.0f);
  // What the table counts twice: for a tree whose root has two internal
  // children, both children fold to one canonical code and the table gives
  // that cell 2/k; the split is the tree's once, so 1/k is taken back.
  std::vector<double> doubled(static_cast<std::size_t>(cells), 0.0);
  std::vector<int> codes(static_cast<std::size_t>(nrows - 1));

  for (const ReplicateResult &r : replicates) {
    if (r.trees.empty()) continue;
    const TreeList list(r.trees, nrows);
    std::vector<tree *> trees;
    for (std::size_t k = 0; k < list.size(); ++k) trees.push_back(list.at(k));
    addTreeShares(table.data(), trees.data(), static_cast<int>(trees.size()));
    const double share = 1.0 / static_cast<double>(trees.size());
    for (tree *t : trees) {
      const int c0 = t->children[0][0];
      const int c1 = t->children[0][1];
      if (t->children[c0][0] == -1 || t->children[c1][0] == -1) continue;
      splitCodes(t, codes.data());
      doubled[static_cast<std::size_t>(codes[static_cast<std::size_t>(c0)])] += share;
    }
  }

  splitCodes(reference, codes.data());
  report.nodeLabels.assign(static_cast<std::size_t>(reference->maxnodes), std::string());
  std::vector<int> seenCodes;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (reference->children[v][0] == -1) continue;
    stack.push_back(reference->children[v][1]);
    stack.push_back(reference->children[v][0]);
    if (v == 0) continue;
    const int code = codes[static_cast<std::size_t>(v)];
    const int side = popcount(static_cast<unsigned>(code));
    if (side < 2 || nrows - side < 2) continue;  // one sequence against the rest
    double percent = 0.0;
    if (report.replicates > 0) {
      const double votes = static_cast<double>(table[static_cast<std::size_t>(code)]) -
                           doubled[static_cast<std::size_t>(code)];
      percent = std::clamp(100.0 * votes / report.replicates, 0.0, 100.0);
    }
    report.nodeLabels[static_cast<std::size_t>(v)] = labelOf(percent);
    if (std::find(seenCodes.begin(), seenCodes.end(), code) != seenCodes.end()) continue;
    seenCodes.push_back(code);
    SplitSupport s;
    s.node = v;
    s.code = code;
    s.percent = percent;
    s.away.resize(static_cast<std::size_t>(nrows));
    for (int row = 0; row < nrows; ++row) {
      s.away[static_cast<std::size_t>(row)] = ((code >> (nrows - 1 - row)) & 1) != 0;
    }
    report.splits.push_back(std::move(s));
  }
  return report;
}

}  // namespace brenvik::driver

/*
 * Walks a tree from its root and reads the vote of each internal slot's split from shares that
 * must already hold every replicate. The votes fill two views of one report, one entry per slot
 * and one per distinct split, and supportLabels turns the per-slot view into text.
 */
#include "driver/trees/split_support.h"

#include <algorithm>
#include <bit>

namespace brenvik::driver {

std::vector<std::string> supportLabels(const SupportReport &report) {
  std::vector<std::string> labels;
  labels.reserve(report.nodeSupport.size());
  for (const auto &support : report.nodeSupport) {
    labels.push_back(support ? supportLabel(*support) : std::string());
  }
  return labels;
}

SupportReport computeSupport(const TreeArrays &tree, const SplitShares &shares, int nrows) {
  const std::vector<std::uint64_t> masks = splitMasks(tree, nrows);
  SupportReport report;
  report.replicates = shares.weight();
  report.nodeSupport.assign(tree.nodes.size(), std::nullopt);
  std::vector<std::uint64_t> seen;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const std::size_t v = static_cast<std::size_t>(stack.back());
    stack.pop_back();
    if (tree.children[2 * v] == -1) continue;
    stack.push_back(tree.children[2 * v + 1]);
    stack.push_back(tree.children[2 * v]);
    if (v == 0) continue;
    const std::uint64_t mask = masks[v];
    const int side = std::popcount(mask);
    if (side < 2 || nrows - side < 2) continue;  // one sequence against the rest
    const SupportPercent support = shares.percent(mask);
    report.nodeSupport[v] = support;
    // The slot already has its support, so both children of the root show it while the list gets
    // the split once. With 5 rows, root children holding rows 0,1 and rows 2,3,4 both have mask
    // 4+8+16 = 28.
    if (std::find(seen.begin(), seen.end(), mask) != seen.end()) continue;
    seen.push_back(mask);
    SplitSupport s;
    s.node = static_cast<int>(v);
    s.mask = mask;
    s.support = support;
    s.away.resize(static_cast<std::size_t>(nrows));
    for (int row = 0; row < nrows; ++row) {
      s.away[static_cast<std::size_t>(row)] = ((mask >> row) & 1) != 0;
    }
    report.splits.push_back(std::move(s));
  }
  return report;
}

}  // namespace brenvik::driver

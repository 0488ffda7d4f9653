#include "driver/trees/split_support.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "driver/trees/tree_records.h"
#include "tree/support/split_shares.h"

namespace brenvik::driver {

std::string supportLabel(double percent) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", percent);
  return buf;
}

std::vector<std::string> supportLabels(const SupportReport &report) {
  std::vector<std::string> labels;
  labels.reserve(report.nodeSupport.size());
  for (const auto &support : report.nodeSupport) {
    labels.push_back(support ? supportLabel(*support) : std::string());
  }
  return labels;
}

std::vector<std::uint64_t> splitSetOf(const tree *t) {
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(t->numintnodes));
  splitMasks(t, masks.data());
  const int leaves = t->numleaves;
  std::vector<std::uint64_t> out;
  for (std::uint64_t m : masks) {
    // A split of one sequence is an edge to a leaf: every tree has them, but
    // only where the root sits next to a leaf does one show as a node.
    const int side = std::popcount(m);
    if (side >= 2 && leaves - side >= 2) out.push_back(m);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

SupportReport computeSupport(const tree *reference, const std::vector<ReplicateResult> &replicates,
                             int nrows) {
  SupportReport report;
  report.replicates = static_cast<int>(replicates.size());
  SplitShares shares;
  for (const ReplicateResult &r : replicates) {
    if (r.trees.empty()) continue;
    const TreeList list(r.trees, nrows);
    std::vector<tree *> trees;
    for (std::size_t k = 0; k < list.size(); ++k) trees.push_back(list.at(k));
    shares.addReplicate(trees.data(), static_cast<int>(trees.size()));
  }

  std::vector<std::uint64_t> masks(static_cast<std::size_t>(nrows - 1));
  splitMasks(reference, masks.data());
  report.nodeSupport.assign(static_cast<std::size_t>(reference->maxnodes), std::nullopt);
  std::vector<std::uint64_t> seen;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (reference->children[v][0] == -1) continue;
    stack.push_back(reference->children[v][1]);
    stack.push_back(reference->children[v][0]);
    if (v == 0) continue;
    const std::uint64_t mask = masks[static_cast<std::size_t>(v)];
    const int side = std::popcount(mask);
    if (side < 2 || nrows - side < 2) continue;  // one sequence against the rest
    double percent = 0.0;
    if (report.replicates > 0) {
      percent = std::clamp(100.0 * shares.votes(mask) / report.replicates, 0.0, 100.0);
    }
    report.nodeSupport[static_cast<std::size_t>(v)] = percent;
    if (std::find(seen.begin(), seen.end(), mask) != seen.end()) continue;
    seen.push_back(mask);
    SplitSupport s;
    s.node = v;
    s.mask = mask;
    s.percent = percent;
    s.away.resize(static_cast<std::size_t>(nrows));
    for (int row = 0; row < nrows; ++row) {
      s.away[static_cast<std::size_t>(row)] = ((mask >> row) & 1) != 0;
    }
    report.splits.push_back(std::move(s));
  }
  return report;
}

}  // namespace brenvik::driver

#include "driver/trees/clade_support.h"

#include <algorithm>
#include <bit>

#include "driver/trees/split_shares.h"

namespace brenvik::driver {

namespace {

// The clades of a tree of 2 to nrows-1 rows, each once, in increasing order.
std::vector<std::uint64_t> cladeSet(const TreeArrays &tree, int nrows) {
  std::vector<std::uint64_t> set;
  for (std::uint64_t mask : cladeMasks(tree, nrows)) {
    if (std::popcount(mask) >= 2 && std::popcount(mask) < nrows) set.push_back(mask);
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

// The rows below the root's first child, from the tree's clade masks.
std::uint64_t firstChildRows(const TreeArrays &tree, const std::vector<std::uint64_t> &masks,
                             int nrows) {
  const int first = tree.children[0];
  return first < nrows - 1 ? masks[static_cast<std::size_t>(first)]
                           : std::uint64_t{1} << (first - (nrows - 1));
}

// The root's two sides as one key: the side without row 0.
std::uint64_t rootKey(const TreeArrays &tree, int nrows) {
  const std::vector<std::uint64_t> masks = cladeMasks(tree, nrows);
  const std::uint64_t first = firstChildRows(tree, masks, nrows);
  return (first & 1) != 0 ? first ^ masks[0] : first;
}

}  // namespace

CladeReport cladeSupport(const TreeArrays &reference,
                         const std::vector<ReplicateResult> &replicates, int nrows) {
  SplitShares clades;
  SplitShares roots;
  for (const ReplicateResult &r : replicates) {
    std::vector<std::vector<std::uint64_t>> cladeSets;
    std::vector<std::vector<std::uint64_t>> rootSets;
    for (const TreeArrays &t : r.trees) {
      cladeSets.push_back(cladeSet(t, nrows));
      rootSets.push_back({rootKey(t, nrows)});
    }
    clades.addSharedMasks(cladeSets);
    roots.addSharedMasks(rootSets);
  }
  CladeReport report;
  report.replicates = clades.weight();
  const std::vector<std::uint64_t> masks = cladeMasks(reference, nrows);
  for (std::size_t v = 1; v < masks.size(); ++v) {
    if (std::popcount(masks[v]) < 2) continue;
    const bool atRoot = reference.nodes[v] == 0;
    report.clades.push_back({masks[v], atRoot, clades.percent(masks[v])});
  }
  report.rootFirst = firstChildRows(reference, masks, nrows);
  report.rootSupport = roots.percent(rootKey(reference, nrows));
  return report;
}

std::vector<std::optional<SupportPercent>> cladeSupportBySlot(const CladeReport &report,
                                                              const TreeArrays &reference,
                                                              int nrows) {
  const std::vector<std::uint64_t> masks = cladeMasks(reference, nrows);
  std::vector<std::optional<SupportPercent>> bySlot(static_cast<std::size_t>(2 * nrows - 1));
  bySlot[0] = report.rootSupport;
  for (std::size_t v = 1; v < masks.size(); ++v) {
    for (const CladeSupport &c : report.clades) {
      if (c.mask == masks[v]) bySlot[v] = c.support;
    }
  }
  return bySlot;
}

}  // namespace brenvik::driver

#include "driver/trees/clade_support.h"

#include <algorithm>
#include <bit>
#include <map>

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
  const std::uint64_t all = cladeMasks(reference, nrows).front();
  for (const ReplicateResult &r : replicates) {
    if (r.counted) {
      // Each root's two sides as one key, as rootKey makes it.
      std::map<std::uint64_t, long long> rootKeys;
      for (const auto &[first, count] : r.counted->roots) {
        rootKeys[(first & 1) != 0 ? first ^ all : first] += count;
      }
      clades.addCounted(r.counted->clades, r.counted->trees);
      roots.addCounted(rootKeys, r.counted->trees);
      continue;
    }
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

}  // namespace brenvik::driver

#include "driver/trees/consensus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "driver/output/newick.h"
#include "driver/trees/tree_records.h"
#include "tree/support/splits.h"

namespace brenvik::driver {

namespace {

using Counts = std::map<std::uint32_t, double>;

// The rows of a canonical split code (bit nrows-1-p for position p).
std::uint32_t rowsOfCode(int code, int nrows) {
  std::uint32_t rows = 0;
  for (int p = 0; p < nrows; ++p) {
    if ((static_cast<std::uint32_t>(code) >> (nrows - 1 - p)) & 1u) rows |= 1u << p;
  }
  return rows;
}

// Adds 1/k for each split of each of the k trees, once per tree.
void addCounts(Counts &counts, const std::vector<TreeArrays> &trees, int nrows) {
  if (trees.empty()) return;
  const double share = 1.0 / static_cast<double>(trees.size());
  std::vector<int> codes(static_cast<std::size_t>(nrows - 1));
  std::vector<std::uint32_t> seen;
  for (const TreeArrays &arrays : trees) {
    const TreePtr t = treeFromArrays(arrays, nrows);
    splitCodes(t.get(), codes.data());
    seen.clear();
    for (int code : codes) {
      const std::uint32_t rows = rowsOfCode(code, nrows);
      const int side = std::popcount(rows);
      if (side < 2 || nrows - side < 2) continue;  // one sequence against the rest
      if (std::find(seen.begin(), seen.end(), rows) != seen.end()) continue;
      seen.push_back(rows);
      counts[rows] += share;
    }
  }
}

// Keeps the groups whose count is above `threshold` (allowing for the
// rounding of sums of shares).
Consensus chosen(const Counts &counts, double total, double threshold, int nrows) {
  const double slack = 1e-9 * std::max(1.0, total);
  std::vector<ConsensusGroup> kept;
  for (const auto &[rows, count] : counts) {
    if (count > threshold + slack) kept.push_back({rows, count, 100.0 * count / total});
  }
  // The tree of the groups: each group's parent is the smallest group that
  // holds it (groups sorted by size, larger first, come before their parent's
  // other descendants), then the groups in pre-order, siblings by first row.
  std::sort(kept.begin(), kept.end(), [](const ConsensusGroup &a, const ConsensusGroup &b) {
    return std::popcount(a.rows) > std::popcount(b.rows);
  });
  const std::size_t top = kept.size();
  std::vector<std::vector<std::size_t>> children(kept.size() + 1);
  for (std::size_t k = 0; k < kept.size(); ++k) {
    std::size_t parent = top;
    for (std::size_t j = 0; j < k; ++j) {
      if ((kept[k].rows & ~kept[j].rows) == 0) parent = j;  // the last is the smallest
    }
    children[parent].push_back(k);
  }
  std::vector<ConsensusGroup> preorder;
  std::vector<std::size_t> stack{top};
  while (!stack.empty()) {
    const std::size_t v = stack.back();
    stack.pop_back();
    if (v != top) preorder.push_back(kept[v]);
    std::vector<std::size_t> &below = children[v];
    std::sort(below.begin(), below.end(), [&](std::size_t a, std::size_t b) {
      return std::countr_zero(kept[a].rows) > std::countr_zero(kept[b].rows);
    });
    stack.insert(stack.end(), below.begin(), below.end());  // first row on top
  }
  Consensus c;
  c.nrows = nrows;
  c.total = total;
  c.groups = std::move(preorder);
  return c;
}

std::string percentLabel(double percent) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f", percent);
  return buf;
}

// Writes the node holding `rows`, whose groups inside are c.groups[k] for k
// in [first, last) (pre-order).
void appendNode(std::string &out, const Consensus &c, std::uint32_t rows, std::size_t first,
                std::size_t last, const std::vector<std::string> &names, bool labels) {
  // The members of the node: the outermost groups inside it, and the rows
  // that none of them holds, ordered by first row.
  std::vector<std::pair<std::uint32_t, std::size_t>> members;  // rows, group index or npos
  std::uint32_t covered = 0;
  for (std::size_t k = first; k < last; ++k) {
    if ((c.groups[k].rows & covered) != 0) continue;  // inside an earlier member
    members.emplace_back(c.groups[k].rows, k);
    covered |= c.groups[k].rows;
  }
  for (int r = 0; r < c.nrows; ++r) {
    const std::uint32_t bit = 1u << r;
    if ((rows & bit) != 0 && (covered & bit) == 0) members.emplace_back(bit, std::string::npos);
  }
  std::sort(members.begin(), members.end(), [](const auto &a, const auto &b) {
    return std::countr_zero(a.first) < std::countr_zero(b.first);
  });
  out += '(';
  for (std::size_t m = 0; m < members.size(); ++m) {
    if (m > 0) out += ',';
    const auto [memberRows, k] = members[m];
    if (k == std::string::npos) {
      out += newickName(names.at(static_cast<std::size_t>(std::countr_zero(memberRows))));
      continue;
    }
    std::size_t end = k + 1;
    while (end < last && (c.groups[end].rows & ~memberRows) == 0) ++end;
    appendNode(out, c, memberRows, k + 1, end, names, labels);
    if (labels) out += percentLabel(c.groups[k].percent);
  }
  out += ')';
}

}  // namespace

std::vector<ConsensusGroup> groupCounts(const std::vector<TreeArrays> &trees, int nrows) {
  Counts counts;
  addCounts(counts, trees, nrows);
  std::vector<ConsensusGroup> out;
  for (const auto &[rows, count] : counts) out.push_back({rows, count, 0.0});
  return out;
}

Consensus majorityRuleConsensus(const std::vector<ReplicateResult> &replicates, int nrows) {
  Counts counts;
  double total = 0;
  for (const ReplicateResult &r : replicates) {
    if (r.trees.empty()) continue;
    addCounts(counts, r.trees, nrows);
    total += 1.0;
  }
  return chosen(counts, total, total / 2.0, nrows);
}

Consensus strictConsensus(const std::vector<TreeArrays> &trees, int nrows) {
  if (trees.empty()) throw std::invalid_argument("the strict consensus of no trees");
  Counts counts;
  // Each tree weighs one here: count the splits of each tree alone.
  for (const TreeArrays &t : trees) addCounts(counts, {t}, nrows);
  const double total = static_cast<double>(trees.size());
  return chosen(counts, total, total - 0.5, nrows);
}

std::string consensusNewick(const Consensus &c, const std::vector<std::string> &names,
                            bool supportLabels) {
  if (c.nrows < 2 || names.size() != static_cast<std::size_t>(c.nrows)) {
    throw std::invalid_argument("a consensus of " + std::to_string(c.nrows) + " sequences with " +
                                std::to_string(names.size()) + " names");
  }
  std::string out;
  const std::uint32_t all = static_cast<std::uint32_t>((std::uint64_t{1} << c.nrows) - 1);
  appendNode(out, c, all, 0, c.groups.size(), names, supportLabels);
  return out + ";\n";
}

}  // namespace brenvik::driver

#include "driver/trees/split_support.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

namespace brenvik::driver {

namespace {

// The rounded percent as a node label ("87").
std::string labelOf(double percent) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", percent);
  return buf;
}

// The canonical code of every slot of a complete tree given by its child
// pairs (slot v's children at 2v, 2v+1; -1 for a leaf): the mask of the rows
// below it (bit r for row r, in slot nrows-1+r), complemented within the
// nrows bits when it holds row 0, so a split and its other side share a code.
void canonicalCodes(const int *children, int nrows, std::vector<std::uint64_t> &codes) {
  const int slots = 2 * nrows - 1;
  const std::uint64_t all = nrows == 64 ? ~0ULL : (1ULL << nrows) - 1;
  codes.assign(static_cast<std::size_t>(slots), 0);
  // Internal slots of complete trees made by the searches and read back are
  // in pre-order after canonicalisation, but the code does not rely on it:
  // a post-order walk from the root.
  std::vector<int> stack{0};
  std::vector<int> post;
  post.reserve(static_cast<std::size_t>(slots));
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    post.push_back(v);
    if (children[2 * v] != -1) {
      stack.push_back(children[2 * v]);
      stack.push_back(children[2 * v + 1]);
    }
  }
  for (auto it = post.rbegin(); it != post.rend(); ++it) {
    const int v = *it;
    const auto k = static_cast<std::size_t>(v);
    codes[k] = children[2 * v] == -1 ? 1ULL << (v - (nrows - 1))
                                     : codes[static_cast<std::size_t>(children[2 * v])] |
                                           codes[static_cast<std::size_t>(children[2 * v + 1])];
  }
  for (std::uint64_t &c : codes) {
    if ((c & 1ULL) != 0) c = ~c & all;
  }
}

}  // namespace

std::vector<std::uint64_t> splitSetOf(const tree *t, int nrows) {
  std::vector<std::uint64_t> codes;
  canonicalCodes(t->children[0], nrows, codes);
  std::vector<std::uint64_t> out;
  for (int v = 1; v < 2 * nrows - 1; ++v) {
    if (t->children[v][0] == -1) continue;
    // A split of one sequence is an edge to a leaf: every tree has them, but
    // only where the root sits next to a leaf does one show as a node.
    const std::uint64_t c = codes[static_cast<std::size_t>(v)];
    const int side = std::popcount(c);
    if (side >= 2 && nrows - side >= 2) out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

SupportReport computeSupport(const tree *reference, const std::vector<ReplicateResult> &replicates,
                             int nrows) {
  if (nrows < 2 || nrows > 64) {
    throw std::invalid_argument("support serves trees of 2 to 64 leaves, not " +
                                std::to_string(nrows));
  }
  SupportReport report;
  report.replicates = static_cast<int>(replicates.size());
  const int internal = nrows - 1;
  std::vector<std::uint64_t> reference_codes;
  canonicalCodes(reference->children[0], nrows, reference_codes);
  // Votes of the reference tree's splits only; no other split is reported.
  std::unordered_map<std::uint64_t, double> votes;
  for (int v = 1; v < internal; ++v) votes.emplace(reference_codes[static_cast<std::size_t>(v)], 0);

  std::vector<std::uint64_t> codes;
  std::vector<std::uint64_t> seen;
  for (const ReplicateResult &r : replicates) {
    if (r.trees.empty()) continue;
    const double share = 1.0 / static_cast<double>(r.trees.size());
    for (const TreeArrays &t : r.trees) {
      canonicalCodes(t.children.data(), nrows, codes);
      seen.clear();
      // Every internal node but the root; a split met twice (at both
      // children of the root) counts once.
      for (int v = 0; v < 2 * nrows - 1; ++v) {
        if (v == 0 || t.children[2 * static_cast<std::size_t>(v)] == -1) continue;
        const std::uint64_t c = codes[static_cast<std::size_t>(v)];
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        auto it = votes.find(c);
        if (it != votes.end()) it->second += share;
      }
    }
  }

  report.nodeLabels.assign(static_cast<std::size_t>(reference->maxnodes), std::string());
  std::vector<std::uint64_t> seenCodes;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (reference->children[v][0] == -1) continue;
    stack.push_back(reference->children[v][1]);
    stack.push_back(reference->children[v][0]);
    if (v == 0) continue;
    const std::uint64_t code = reference_codes[static_cast<std::size_t>(v)];
    const int side = std::popcount(code);
    if (side < 2 || nrows - side < 2) continue;  // one sequence against the rest
    double percent = 0.0;
    if (report.replicates > 0) {
      percent = std::clamp(100.0 * votes.at(code) / report.replicates, 0.0, 100.0);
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
      s.away[static_cast<std::size_t>(row)] = ((code >> row) & 1) != 0;
    }
    report.splits.push_back(std::move(s));
  }
  return report;
}

}  // namespace brenvik::driver

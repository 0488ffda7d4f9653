/*
 * Writes trees as Newick text by two separate recursions. Tree records are walked through their
 * child slots from slot 0, the root; a consensus has no child links, so its nesting is worked out
 * from bit masks of rows, where bit r stands for row r. Both append to one output string and pass
 * leaf names through newickName, and the public functions add the closing semicolon.
 */
#include "driver/output/newick.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace brenvik::driver {

namespace {

bool needsQuotes(const std::string &name) {
  if (name.empty()) return true;
  for (unsigned char c : name) {
    // The control test comes first and also catches a zero byte, which strchr would otherwise
    // match at the list's terminator. As c is unsigned, the bytes of UTF-8 letters lie above 127
    // and need no quotes.
    if (c <= ' ' || c == 127 || std::strchr("()[]':;,", c) != nullptr) return true;
  }
  return false;
}

void appendNewick(std::string &out, const tree *t, int v, const std::vector<std::string> &names,
                  const std::vector<std::string> &labels, const std::vector<int> &lengths) {
  // A first child of -1 marks a leaf. Leaf slots follow the maxintnodes internal ones, so the
  // difference is the row.
  if (t->children[v][0] == -1) {
    const int row = v - t->maxintnodes;
    out += newickName(names.at(static_cast<std::size_t>(row)));
  } else {
    out += '(';
    appendNewick(out, t, t->children[v][0], names, labels, lengths);
    out += ',';
    appendNewick(out, t, t->children[v][1], names, labels, lengths);
    out += ')';
    if (v != 0 && static_cast<std::size_t>(v) < labels.size())
      out += labels[static_cast<std::size_t>(v)];
  }
  if (v != 0 && static_cast<std::size_t>(v) < lengths.size())
    out += ':' + std::to_string(lengths[static_cast<std::size_t>(v)]);
}

// Writes the consensus node holding `rows`, whose groups inside are
// c.groups[k] for k in [first, last) (pre-order).
void appendGroup(std::string &out, const Consensus &c, std::uint64_t rows, std::size_t first,
                 std::size_t last, const std::vector<std::string> &names, SupportText label) {
  // The members of the node: the outermost groups inside it, and the rows
  // that none of them holds, ordered by first row.
  std::vector<std::pair<std::uint64_t, std::size_t>> members;  // rows, group index or npos
  std::uint64_t covered = 0;
  for (std::size_t k = first; k < last; ++k) {
    // Pre-order puts a group before those inside it, so an overlap with the covered rows means
    // nesting. With five rows and groups {1,2,3}, {1,2}, the second is skipped here, rows 0 and 4
    // join as single leaves, and the result is (0,((1,2),3),4).
    if ((c.groups[k].rows & covered) != 0) continue;  // inside an earlier member
    members.emplace_back(c.groups[k].rows, k);
    covered |= c.groups[k].rows;
  }
  for (int r = 0; r < c.nrows; ++r) {
    const std::uint64_t bit = std::uint64_t{1} << r;
    if ((rows & bit) != 0 && (covered & bit) == 0) members.emplace_back(bit, std::string::npos);
  }
  // Members share no row, so their lowest set bits differ and the order is unambiguous.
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
    // The groups inside member k directly follow it in pre-order; the run ends at the first one
    // holding a row outside memberRows.
    std::size_t end = k + 1;
    while (end < last && (c.groups[end].rows & ~memberRows) == 0) ++end;
    appendGroup(out, c, memberRows, k + 1, end, names, label);
    if (label != nullptr) out += label(c.groups[k].support);
  }
  out += ')';
}

}  // namespace

std::string newickName(const std::string &name) {
  if (!needsQuotes(name)) return name;
  std::string out = "'";
  for (char c : name) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string newickOfTree(const tree *t, const std::vector<std::string> &names,
                         const std::vector<std::string> &nodeLabels,
                         const std::vector<int> &branchLengths) {
  std::string out;
  appendNewick(out, t, 0, names, nodeLabels, branchLengths);
  out += ';';
  return out;
}

std::string newickOfList(const TreeList &list, const std::vector<std::string> &names) {
  std::string out;
  for (std::size_t k = 0; k < list.size(); ++k) out += newickOfTree(list.at(k), names) + "\n";
  return out;
}

std::string supportAnnotation(SupportPercent support) {
  return "[&support=" + support.fixed(1) + "]";
}

std::string consensusNewick(const Consensus &c, const std::vector<std::string> &names,
                            SupportText supportText) {
  // The bounds on nrows also keep the shift below from having a negative count.
  if (c.nrows < 2 || c.nrows > kMaxMaskLeaves ||
      names.size() != static_cast<std::size_t>(c.nrows)) {
    throw std::invalid_argument("a consensus of " + std::to_string(c.nrows) + " sequences with " +
                                std::to_string(names.size()) + " names");
  }
  std::string out;
  const std::uint64_t all = ~std::uint64_t{0} >> (kMaxMaskLeaves - c.nrows);
  appendGroup(out, c, all, 0, c.groups.size(), names, supportText);
  return out + ";\n";
}

}  // namespace brenvik::driver

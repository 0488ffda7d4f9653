#include "driver/trees/branch_lengths.h"

#include <bit>
#include <cstdint>
#include <stdexcept>

#include "rules/alphabet.h"

namespace brenvik::driver {

namespace {

// The first base of a non-empty set in the order A, C, G, T: the base a node
// takes from the root down when its parent's base is not in its set.
std::uint8_t firstBase(unsigned set) {
  for (const char base : {'A', 'C', 'G', 'T'}) {
    if ((set & baseMask(base)) != 0) return static_cast<std::uint8_t>(baseMask(base));
  }
  return 0;
}

}  // namespace

std::vector<int> acctranBranchLengths(const tree *t, const std::vector<std::string> &rows) {
  const int nrows = t->maxleaves;
  const int leaf0 = t->maxintnodes;
  if (rows.size() != static_cast<std::size_t>(nrows)) {
    throw std::invalid_argument("a tree of " + std::to_string(nrows) + " leaves and " +
                                std::to_string(rows.size()) + " rows");
  }
  const std::size_t ncols = rows.front().size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != ncols) {
      throw std::invalid_argument("row " + std::to_string(r + 1) + " differs in length");
    }
    for (std::size_t col = 0; col < ncols; ++col) {
      if (!isScoredCharacter(rows[r][col])) {
        throw std::invalid_argument("row " + std::to_string(r + 1) + ", column " +
                                    std::to_string(col + 1) + ": '" + rows[r][col] +
                                    "' is none of " + kScoredCharactersText);
      }
    }
  }

  // Pre-order of the slots (a parent before its children).
  const std::size_t slots = static_cast<std::size_t>(t->maxnodes);
  std::vector<int> preorder;
  preorder.reserve(slots);
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    preorder.push_back(v);
    if (t->children[v][0] != -1) {
      stack.push_back(t->children[v][1]);
      stack.push_back(t->children[v][0]);
    }
  }

  std::vector<int> lengths(slots, 0);
  std::vector<std::uint8_t> set(slots), base(slots);
  for (std::size_t col = 0; col < ncols; ++col) {
    // Up: Fitch sets, children before parents.
    for (auto it = preorder.rbegin(); it != preorder.rend(); ++it) {
      const int v = *it;
      if (t->children[v][0] == -1) {
        set[v] =
            static_cast<std::uint8_t>(baseMask(rows[static_cast<std::size_t>(v - leaf0)][col]));
        continue;
      }
      const std::uint8_t a = set[t->children[v][0]], b = set[t->children[v][1]];
      set[v] = (a & b) != 0 ? (a & b) : (a | b);
    }
    // Down: the parent's base where the set allows it.
    base[0] = firstBase(set[0]);
    for (std::size_t k = 1; k < preorder.size(); ++k) {
      const int v = preorder[k];
      const std::uint8_t parent = base[t->nodes[v]];
      if ((set[v] & parent) != 0) {
        base[v] = parent;
      } else {
        base[v] = firstBase(set[v]);
        ++lengths[v];
      }
    }
  }
  return lengths;
}

}  // namespace brenvik::driver

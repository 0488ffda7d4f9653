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

// The rows checked against tree t, its slots in pre-order, and Fitch's pass
// up one column at a time: what the branch lengths and the column changes
// share.
class FitchColumns {
 public:
  FitchColumns(const tree *t, const std::vector<std::string> &rows);

  std::size_t columns() const { return columns_; }
  const std::vector<int> &preorder() const { return preorder_; }
  // The state set of each slot in column `col` (step 1); returns the
  // column's changes (the unions).
  int passUp(std::size_t col);
  std::uint8_t set(int v) const { return set_[static_cast<std::size_t>(v)]; }

 private:
  const tree *t_;
  const std::vector<std::string> &rows_;
  std::size_t columns_;
  std::vector<int> preorder_;  // a parent before its children
  std::vector<std::uint8_t> set_;
};

FitchColumns::FitchColumns(const tree *t, const std::vector<std::string> &rows)
    : t_(t), rows_(rows), set_(static_cast<std::size_t>(t->maxnodes)) {
  const int nrows = t->maxleaves;
  if (rows.size() != static_cast<std::size_t>(nrows)) {
    throw std::invalid_argument("a tree of " + std::to_string(nrows) + " leaves and " +
                                std::to_string(rows.size()) + " rows");
  }
  columns_ = rows.front().size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != columns_) {
      throw std::invalid_argument("row " + std::to_string(r + 1) + " differs in length");
    }
    for (std::size_t col = 0; col < columns_; ++col) {
      if (!isScoredCharacter(rows[r][col])) {
        throw std::invalid_argument("row " + std::to_string(r + 1) + ", column " +
                                    std::to_string(col + 1) + ": '" + rows[r][col] +
                                    "' is none of " + kScoredCharactersText);
      }
    }
  }
  preorder_.reserve(static_cast<std::size_t>(t->maxnodes));
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    preorder_.push_back(v);
    if (t->children[v][0] != -1) {
      stack.push_back(t->children[v][1]);
      stack.push_back(t->children[v][0]);
    }
  }
}

int FitchColumns::passUp(std::size_t col) {
  const int leaf0 = t_->maxintnodes;
  int changes = 0;
  for (auto it = preorder_.rbegin(); it != preorder_.rend(); ++it) {
    const int v = *it;
    std::uint8_t &own = set_[static_cast<std::size_t>(v)];
    if (t_->children[v][0] == -1) {
      own = static_cast<std::uint8_t>(baseMask(rows_[static_cast<std::size_t>(v - leaf0)][col]));
      continue;
    }
    const std::uint8_t a = set(t_->children[v][0]), b = set(t_->children[v][1]);
    own = (a & b) != 0 ? (a & b) : (a | b);
    changes += (a & b) != 0 ? 0 : 1;
  }
  return changes;
}

}  // namespace

std::vector<int> acctranBranchLengths(const tree *t, const std::vector<std::string> &rows) {
  FitchColumns fitch(t, rows);
  const std::vector<int> &preorder = fitch.preorder();
  std::vector<int> lengths(static_cast<std::size_t>(t->maxnodes), 0);
  std::vector<std::uint8_t> base(static_cast<std::size_t>(t->maxnodes));
  for (std::size_t col = 0; col < fitch.columns(); ++col) {
    fitch.passUp(col);
    // Down: the parent's base where the set allows it.
    base[0] = firstBase(fitch.set(0));
    for (std::size_t k = 1; k < preorder.size(); ++k) {
      const int v = preorder[k];
      const std::uint8_t parent = base[static_cast<std::size_t>(t->nodes[v])];
      if ((fitch.set(v) & parent) != 0) {
        base[static_cast<std::size_t>(v)] = parent;
      } else {
        base[static_cast<std::size_t>(v)] = firstBase(fitch.set(v));
        ++lengths[static_cast<std::size_t>(v)];
      }
    }
  }
  return lengths;
}

std::vector<int> columnChanges(const tree *t, const std::vector<std::string> &rows) {
  FitchColumns fitch(t, rows);
  std::vector<int> changes(fitch.columns());
  for (std::size_t col = 0; col < fitch.columns(); ++col) changes[col] = fitch.passUp(col);
  return changes;
}

}  // namespace brenvik::driver

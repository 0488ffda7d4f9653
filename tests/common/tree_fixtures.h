// Small helpers for tests of the tree module.
#ifndef BRENVIK_TESTS_COMMON_TREE_FIXTURES_H
#define BRENVIK_TESTS_COMMON_TREE_FIXTURES_H

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tree/tree.h"

namespace brenvik::test {

struct TreeDeleter {
  void operator()(tree *t) const {
    if (t == nullptr) return;
    destroy(t);
    std::free(t);
  }
};
using OwnedTree = std::unique_ptr<tree, TreeDeleter>;

inline std::vector<int> parentsOf(const tree *t) {
  return std::vector<int>(t->nodes, t->nodes + t->maxnodes);
}

// The parenthesised form from slot 0.
inline std::string formOf(tree *t) {
  std::vector<char> buf(static_cast<std::size_t>(treeTextSize(t)), '\0');
  saveTree(t, 0, buf.data());
  return buf.data();
}

// The label vector of the relabelled copy: the key of a tree.
inline std::vector<int> vectorOf(tree *t) {
  OwnedTree r(getCopyRelabelled2(t));
  int *v = getVectorFromTree(r.get());
  std::vector<int> out(v, v + r->numintnodes + r->numleaves);
  std::free(v);
  return out;
}

// An alignment held for the globals data / nb_species / seq_length.
class GlobalAlignment {
 public:
  explicit GlobalAlignment(const std::vector<std::string> &rows, int columns = -1) {
    savedData_ = data;
    savedRows_ = nb_species;
    savedCols_ = seq_length;
    const int cols = columns >= 0 ? columns : (rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    for (const auto &r : rows) {
      std::vector<char> buf(static_cast<std::size_t>(cols) + 1, '\0');
      for (std::size_t k = 0; k < r.size() && k < static_cast<std::size_t>(cols); ++k)
        buf[k] = r[k];
      store_.push_back(std::move(buf));
    }
    for (auto &b : store_) ptrs_.push_back(b.data());
    data = ptrs_.data();
    nb_species = static_cast<int>(rows.size());
    seq_length = cols;
  }
  ~GlobalAlignment() {
    data = savedData_;
    nb_species = savedRows_;
    seq_length = savedCols_;
  }
  GlobalAlignment(const GlobalAlignment &) = delete;
  GlobalAlignment &operator=(const GlobalAlignment &) = delete;

 private:
  std::vector<std::vector<char>> store_;
  std::vector<char *> ptrs_;
  char **savedData_;
  int savedRows_;
  int savedCols_;
};

// The parenthesised forms of the best-tree list, in list order.
inline std::vector<std::string> listForms() {
  std::vector<std::string> out;
  for (tree *t = firsttree; t != nullptr; t = t->next) out.push_back(formOf(t));
  return out;
}

}  // namespace brenvik::test

#endif

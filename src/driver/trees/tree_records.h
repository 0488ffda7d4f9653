// Tree records of the tree module made from, and turned into, the slot arrays
// that search results carry (TreeArrays), and an owning best-tree list.
#ifndef BRENVIK_DRIVER_TREES_TREE_RECORDS_H
#define BRENVIK_DRIVER_TREES_TREE_RECORDS_H

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/replicate.h"
#include "tree/tree.h"

namespace brenvik::driver {

// Releases a record the module's way: destroy() for its arrays, then free().
struct TreeDeleter {
  void operator()(tree *t) const {
    if (t == nullptr) return;
    destroy(t);
    std::free(t);
  }
};
using TreePtr = std::unique_ptr<tree, TreeDeleter>;

// What is wrong with `arrays` as a complete tree of `nrows` leaves, or an
// empty text when nothing is. A complete tree has 2*nrows-1 slots: internal
// slots 0..nrows-2 (root 0), leaf slots nrows-1..2*nrows-2; every internal
// slot has two distinct children that name it as their parent, every leaf
// slot has none, and every slot is reached from the root exactly once.
std::string treeArraysProblem(const TreeArrays &arrays, int nrows);

// A new record of capacity nrows holding the complete tree of `arrays`
// (checked with treeArraysProblem; std::invalid_argument when it fails).
TreePtr treeFromArrays(const TreeArrays &arrays, int nrows);

// The slot arrays of complete tree t.
TreeArrays arraysOfTree(const tree *t);

// The parenthesised form of t from slot 0 (leaf slots in decimal, no ';').
std::string parenthesisedForm(const tree *t);

// Puts a search result in the one canonical order of every tree list, the
// same for every engine, thread count and --pvm (tree/model/canonical.h): each
// tree's internal slots renumbered in pre-order (root 0, first child's
// subtree first), the trees sorted by their parenthesised form, the near
// trees by score, then that form. Trees must pass treeArraysProblem.
void canonicalizeResult(ReplicateResult &result, int nrows);

// Cuts a canonical result's lists to their first `maxTrees` trees (0: no
// cut) as a capped exact search gives them: the best trees counted, with
// the clades and root places they hold, and the near trees counted. A search
// that keeps every tree (over PVM) then writes what one in this process
// writes. A list already cut or no longer than the cap is left as it is.
void cutToMaxTrees(ReplicateResult &result, long long maxTrees, int nrows);

// A best-tree list that owns its records: they are linked through `next` in
// the order given, so head() is a list that the module's list operations take.
class TreeList {
 public:
  TreeList() = default;
  TreeList(const std::vector<TreeArrays> &trees, int nrows);
  void push(TreePtr t);
  tree *head() const { return records_.empty() ? nullptr : records_.front().get(); }
  std::size_t size() const { return records_.size(); }
  tree *at(std::size_t k) const { return records_[k].get(); }

 private:
  std::vector<TreePtr> records_;
};

// Copies of the trees of `list` in list order, each tree that is the same
// unrooted tree as an earlier one (areIdentical) left out. Linear in the
// trees: areIdentical is asked only about trees of equal split sets.
TreeList distinctTrees(const TreeList &list);

}  // namespace brenvik::driver

#endif

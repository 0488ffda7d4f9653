// Everything one search works on besides the alignment: the tree stores (one
// per leaf count), the start tree, and the set-up and tear-down of the
// engine around a run. Made once and reused for every alignment of the same
// number of rows, one per thread; it touches none of the module's globals.
// The driver, the benchmarks and the tests search through it.
#ifndef BRENVIK_TREE_SEARCH_WORKSPACE_H
#define BRENVIK_TREE_SEARCH_WORKSPACE_H

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "tree/search/fitch.h"
#include "tree/tree.h"
#include "tree/tree_arrays.h"

namespace brenvik {

struct WorkspaceSearch {
  // What the messages call the alignment ("replicate 4 has a row of ...").
  std::string subject = "the alignment";
  // Where the search writes its progress lines ("arbre %d (numleaves=%d)",
  // "p=%d"), its count starting from 0 for every search; none when null.
  std::FILE *progress = nullptr;
  FitchPath path = FitchPath::Automatic;
  // When set and true, the search ends soon with SearchResult::stopped.
  const std::atomic<bool> *stop = nullptr;
};

struct SearchResult {
  int score = 0;                  // the lowest parsimony score
  std::vector<TreeArrays> trees;  // every tree of that score, best-tree list order
  long long treesScored = 0;      // complete trees scored
  bool stopped = false;           // ended early at the stop flag: score and trees incomplete
};

class SearchWorkspace {
 public:
  // Throws std::invalid_argument unless 2 <= nrows <= kMaxSearchRows.
  explicit SearchWorkspace(int nrows);
  ~SearchWorkspace();
  SearchWorkspace(const SearchWorkspace &) = delete;
  SearchWorkspace &operator=(const SearchWorkspace &) = delete;

  int nrows() const { return nrows_; }

  // Searches every duplication tree of `rows` (nrows rows of ncols >= 1
  // characters from A C G T -), the stores emptied first. Throws
  // std::invalid_argument, naming `how.subject`, for rows of the wrong shape
  // or with a character that cannot be scored.
  SearchResult search(const std::vector<std::string> &rows, int ncols,
                      const WorkspaceSearch &how = {});

  // Trie nodes of the store of trees of `leaves` leaves, after a search.
  int storeNodes(int leaves) const;

 private:
  int nrows_;
  std::vector<suffixtree_ptr> stores_;  // by leaf count, 1..nrows; [0] unused
  tree *start_ = nullptr;
};

}  // namespace brenvik

#endif

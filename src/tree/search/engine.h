// The exhaustive search for most-parsimonious duplication trees, as an object
// that holds everything it works on. buildChildren runs it over the module's
// globals; a SearchWorkspace (workspace.h) runs one per thread, each with its
// own stores.
#ifndef BRENVIK_TREE_SEARCH_ENGINE_H
#define BRENVIK_TREE_SEARCH_ENGINE_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "tree/search/fitch.h"
#include "tree/tree.h"

namespace brenvik {

struct SearchSettings {
  const char *const *rows = nullptr;  // the alignment: nrows rows
  int nrows = 0;                      // leaves of a complete tree
  int ncols = 0;
  suffixtree_ptr *stores = nullptr;  // tree stores by leaf count, 1..nrows
  long long *counter = nullptr;      // complete trees scored, never reset
  std::FILE *progress = nullptr;     // progress lines go here, if set
  FitchPath path = FitchPath::Automatic;
  // Called with the first complete tree when the rows hold a character that
  // cannot be scored; it is expected to end the process. Without it such rows
  // are refused when the search is made (std::invalid_argument).
  std::function<void(tree *)> onUnscorable;
  // When set, another thread may store true here to end the search early:
  // run() looks at it every few thousand complete trees and returns soon
  // after, with stopped() true and its results incomplete.
  const std::atomic<bool> *stop = nullptr;
};

class TreeSearch {
 public:
  explicit TreeSearch(const SearchSettings &settings);
  ~TreeSearch();
  TreeSearch(const TreeSearch &) = delete;
  TreeSearch &operator=(const TreeSearch &) = delete;

  // Grows every duplication tree from `start` up to n leaves, depth first,
  // expanding each tree at its first meeting, and scores the complete ones.
  // minpars is the score to beat on entry and the best score on return.
  void run(const tree *start, int n, int &minpars);

  // True when a complete tree scored below the entry score, so that the
  // best-tree list is replaced by bestTrees() alone.
  bool replaced() const { return replaced_; }
  // True when the last run() ended early at the stop flag: its score and
  // trees are those of part of the trees only.
  bool stopped() const { return stopped_; }
  // Complete trees kept with the final score, in the order they were met
  // (those that joined an existing list when nothing was replaced).
  std::size_t bestCount() const { return bestCount_; }
  // Slot entries of kept tree k (0 <= k < bestCount()).
  const int *bestNodes(std::size_t k) const { return &bestFlat_[k * stride_]; }
  const int *bestChildren(std::size_t k) const {
    return &bestFlat_[k * stride_ + static_cast<std::size_t>(slots_)];
  }
  // Kept tree k in list order: the first met at the head, then the others in
  // reverse order of meeting.
  std::size_t listIndex(std::size_t position) const {
    return position == 0 ? 0 : bestCount_ - position;
  }

 private:
  void grow(int depth, int n);
  void scoreComplete(tree *t);

  SearchSettings settings_;
  FitchScorer scorer_;
  bool scorable_;
  std::vector<tree *> levels_;  // one working record per depth
  std::vector<int> key_;
  std::vector<int> preorder_;  // internal slots of the last grown tree
  int slots_;
  std::size_t stride_;
  int minpars_ = 0;
  bool replaced_ = false;
  bool stopped_ = false;
  std::vector<int> bestFlat_;
  std::size_t bestCount_ = 0;
};

}  // namespace brenvik

#endif

/*
 * Runs searches over alignments of one row count, reusing tree stores and a start tree that are
 * allocated once and reset before each run. A search checks the rows, lends this state to a
 * TreeSearch that lives for one call, and copies its kept trees into the result. Calls on one
 * workspace must not overlap, since they rewrite the same stores.
 */
#include "tree/search/workspace.h"

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "rules/shape.h"
#include "tree/search/engine.h"
#include "tree/search/limits.h"

namespace brenvik {

SearchWorkspace::SearchWorkspace(int nrows) : nrows_(nrows) {
  if (!searchServesRows(nrows)) throw std::invalid_argument(rowLimitMessage(nrows));
  stores_.assign(static_cast<std::size_t>(nrows) + 1, nullptr);
  for (int L = 1; L <= nrows; ++L) stores_[static_cast<std::size_t>(L)] = allocSuffixTree(L);
  start_ = allocTree(nrows);
}

SearchWorkspace::~SearchWorkspace() {
  for (suffixtree_ptr s : stores_) {
    if (s == nullptr) continue;
    // Frees only the node array, so the record itself needs its own free.
    destroySuffixTree(s);
    std::free(s);
  }
  if (start_ != nullptr) {
    destroy(start_);
    std::free(start_);
  }
}

SearchResult SearchWorkspace::search(const std::vector<std::string> &rows, int ncols,
                                     const WorkspaceSearch &how) {
  const std::string problem = shapeProblem(how.subject, rows, nrows_, ncols);
  if (!problem.empty()) throw std::invalid_argument(problem);
  if (ncols < 1) throw std::invalid_argument(how.subject + " has no columns");
  std::vector<const char *> text;
  for (const std::string &row : rows) text.push_back(row.c_str());
  // A key left from an earlier search would count as already met, and its tree would be skipped
  // unscored.
  for (int L = 1; L <= nrows_; ++L) reInitSuffixTree(stores_[static_cast<std::size_t>(L)]);
  initTree(start_, nrows_);

  SearchResult result;
  SearchSettings settings;
  settings.rows = text.data();
  settings.nrows = nrows_;
  settings.ncols = ncols;
  settings.stores = stores_.data();
  settings.counter = &result.treesScored;
  settings.progress = how.progress;
  settings.path = how.path;
  settings.stop = how.stop;
  // With onUnscorable left unset, the constructor throws on such rows.
  TreeSearch search(settings);  // refuses rows it cannot score
  // Any lower first score replaces this bound.
  int minpars = INT_MAX;
  search.run(start_, nrows_, minpars);
  result.stopped = search.stopped();

  result.score = minpars;
  // Five rows give 9 slots: 9 parents and 18 child entries per tree.
  const std::size_t slots = static_cast<std::size_t>(2 * nrows_ - 1);
  for (std::size_t pos = 0; pos < search.bestCount(); ++pos) {
    const std::size_t k = search.listIndex(pos);
    TreeArrays t;
    t.nodes.assign(search.bestNodes(k), search.bestNodes(k) + slots);
    t.children.assign(search.bestChildren(k), search.bestChildren(k) + 2 * slots);
    result.trees.push_back(std::move(t));
  }
  return result;
}

int SearchWorkspace::storeNodes(int leaves) const {
  // The count includes the root, so an emptied store reports 1.
  if (leaves < 1 || leaves > nrows_) throw std::out_of_range("no store of that many leaves");
  return stores_[static_cast<std::size_t>(leaves)]->numnodes;
}

}  // namespace brenvik

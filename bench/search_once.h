// One whole search of an alignment in a fresh search workspace, for the
// benchmarks.
#ifndef BRENVIK_BENCH_SEARCH_ONCE_H
#define BRENVIK_BENCH_SEARCH_ONCE_H

#include <random>
#include <string>
#include <vector>

#include "tree/search/workspace.h"

namespace brenvik::bench {

struct SearchOutcome {
  long long trees = 0;   // complete trees scored
  int best = 0;          // lowest score
  std::size_t kept = 0;  // trees of that score
  int storeNodes = 0;    // trie nodes of the store of complete trees
};

// A shared ancestor with a change in about one column in ten per copy, so
// that ties are rare, as in real families of copies.
inline std::vector<std::string> randomAlignment(int rows, int cols, unsigned seed) {
  std::mt19937 gen(seed);
  std::string ancestor;
  for (int c = 0; c < cols; ++c) ancestor += "ACGT"[gen() % 4];
  std::vector<std::string> out(static_cast<std::size_t>(rows), ancestor);
  for (auto &r : out) {
    for (auto &ch : r) {
      if (gen() % 10 == 0) ch = "ACGT-"[gen() % 5];
    }
  }
  return out;
}

inline SearchOutcome searchOnce(const std::vector<std::string> &rows,
                                FitchPath path = FitchPath::Automatic) {
  const int n = static_cast<int>(rows.size());
  SearchWorkspace workspace(n);
  WorkspaceSearch how;
  how.path = path;
  const SearchResult found = workspace.search(rows, static_cast<int>(rows[0].size()), how);
  SearchOutcome out;
  out.trees = found.treesScored;
  out.best = found.score;
  out.kept = found.trees.size();
  out.storeNodes = workspace.storeNodes(n);
  return out;
}

}  // namespace brenvik::bench

#endif

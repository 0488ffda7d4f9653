// The search as first written: a cost vector allocated per node and column,
// heap copies of every candidate tree, and dense trie rows. It is the
// reference of the differential tests and the baseline of the benchmarks;
// nothing in the programs uses it.
#ifndef BRENVIK_TESTS_ORACLE_STRAIGHTFORWARD_SEARCH_H
#define BRENVIK_TESTS_ORACLE_STRAIGHTFORWARD_SEARCH_H

#include <string>
#include <vector>

namespace brenvik::oracle {

struct OracleResult {
  int minpars = 0;
  std::vector<std::string> list;  // parenthesised forms, best-tree list order
  std::vector<int> storeSizes;    // numnodes of the stores 1..rows
  long long completeTrees = 0;    // complete trees scored
  std::string progress;           // the progress lines, numbered from 1
};

// Searches the alignment (2 or more rows, A C G T - only). Sets the module's
// globals data, nb_species and seq_length while it runs.
OracleResult straightforwardSearch(const std::vector<std::string> &rows, bool keepProgress = true);

}  // namespace brenvik::oracle

#endif

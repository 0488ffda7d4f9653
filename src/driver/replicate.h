// What the driver hands to a search and gets back, whichever way the search
// runs (threads in this process, or workers over PVM).
#ifndef BRENVIK_DRIVER_REPLICATE_H
#define BRENVIK_DRIVER_REPLICATE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tree/tree_arrays.h"

namespace brenvik::driver {

// The index under which the search of the alignment itself is handed out
// and recorded, beside the replicates 0, 1, ...
inline constexpr int kAlignmentIndex = -1;

// The label of a search in messages and progress lines: "alignment" for
// kAlignmentIndex, else "replicate N".
inline std::string replicateLabel(int index) {
  return index == kAlignmentIndex ? std::string("alignment") : "replicate " + std::to_string(index);
}

// The same search as the subject of a sentence: "the alignment", or
// "replicate N".
inline std::string searchSubject(int index) {
  return index == kAlignmentIndex ? std::string("the alignment") : replicateLabel(index);
}

// A search stopped at its stop flag (a signal) before it finished: nothing
// of it is known. what() says which search, when the thrower knows.
class SearchStopped : public std::runtime_error {
 public:
  explicit SearchStopped(const std::string &what = "the search was stopped")
      : std::runtime_error(what) {}
};

// The gap between a best score and a proven lower bound, in percent of the
// best score (0 for a best score of 0 or less).
inline double gapPercent(int best, int lowerBound) {
  return best <= 0 ? 0.0 : 100.0 * static_cast<double>(best - lowerBound) / best;
}

// That gap as the progress lines and the summary show it: "1.1%".
inline std::string gapText(int best, int lowerBound) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", gapPercent(best, lowerBound));
  return text;
}

// One alignment to search: nrows rows of ncols characters (A C G T - only,
// capitals), row r being the r-th copy along the chromosome.
struct Replicate {
  int index = -1;  // replicate number, from 0
  std::vector<std::string> rows;
};

// One complete tree of the best-tree list, as the result message carries it.
using brenvik::TreeArrays;

// A tree with its score.
struct ScoredTree {
  int score = 0;
  TreeArrays tree;
};

// The best trees of a search whose list was cut (--max-trees): every one
// counted, and the clades they hold, so that support stays exact.
struct CountedTrees {
  long long trees = 0;  // every tree of the best score
  // Clade mask (bit r: row r is below the node) -> the trees with a node
  // other than the root over exactly those rows.
  std::map<std::uint64_t, long long> clades;
  // The rows below the root's first child -> the trees.
  std::map<std::uint64_t, long long> roots;
  bool operator==(const CountedTrees &) const = default;
};

// The answer for one replicate.
struct ReplicateResult {
  int index = -1;                 // replicate number
  int score = 0;                  // the lowest parsimony score (minpars)
  std::vector<TreeArrays> trees;  // every tree of that score, best-tree list order
  // The alignment's search with --keep-within D: the trees scoring more than
  // `score` and at most score + D, by score. Empty for replicates.
  std::vector<ScoredTree> near;
  // False for an answer not proven optimal: a search cut short by a time
  // limit or a stop, or a heuristic one. `trees` are then the best trees
  // found, and `lowerBound` (at most `score`) what is proven: no tree scores
  // below it.
  bool proven = true;
  int lowerBound = 0;  // read only when !proven
  // Set when `trees` holds only the first of the best trees, in their order.
  std::optional<CountedTrees> counted;
  // Partial histories the exact search explored (0 for other searches).
  long long explored = 0;
  // Every near tree, when `near` holds only the first of them (0: `near`
  // holds them all).
  long long nearCount = 0;

  // The trees of the best score, every one (`trees` may hold fewer).
  long long bestCount() const {
    return counted ? counted->trees : static_cast<long long>(trees.size());
  }
  // The near trees, every one.
  long long nearTotal() const { return std::max(nearCount, static_cast<long long>(near.size())); }
  // Whether a list was cut.
  bool cut() const {
    return bestCount() > static_cast<long long>(trees.size()) ||
           nearTotal() > static_cast<long long>(near.size());
  }

  // No tree scores below this: the score itself for a proven answer.
  int provenLowerBound() const { return proven ? score : lowerBound; }
};

}  // namespace brenvik::driver

#endif

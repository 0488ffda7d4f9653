// The distinct duplication trees met at the lowest score so far.
#ifndef BRENVIK_ENGINES_HEURISTIC_KEPT_TREES_H
#define BRENVIK_ENGINES_HEURISTIC_KEPT_TREES_H

#include <map>
#include <string>
#include <vector>

#include "engines/exact/exact.h"
#include "engines/heuristic/work_tree.h"
#include "rules/limits.h"

namespace brenvik::heuristic {

// Invariant: every tree held scores `best`, and they are the `cap` smallest
// forms among the trees offered at that score (all of them while fewer).
// Keeping the smallest forms makes the content depend only on which trees
// were offered, never on the order: sets kept apart merge to the same set.
class KeptTrees {
 public:
  explicit KeptTrees(int cap) : cap_(cap) {}

  int best() const { return best_; }  // kNoBound while empty
  std::size_t size() const { return trees_.size(); }

  // Offers duplication tree t of the given score: held when the score is
  // the best (a better one drops the others). True when t is new and held.
  bool offer(int score, const WorkTree &t);
  // The same for t already in the form of an ExactTree.
  bool offer(int score, ExactTree &&t);

  // Adds the trees of `other`, as if each had been offered here.
  void merge(KeptTrees &&other);

  // The trees held, sorted by form, each with `score` as its score.
  std::vector<ExactTree> trees(int score) const;

 private:
  int cap_;
  int best_ = kNoBound;
  std::map<std::string, ExactTree> trees_;  // by form
};

}  // namespace brenvik::heuristic

#endif

/*
 * Holds trees in a map ordered by form, so that the largest form is at the end, ready to be
 * dropped when the cap is passed.
 */
#include "engines/heuristic/kept_trees.h"

#include <utility>

namespace brenvik::heuristic {

bool KeptTrees::offer(int score, const WorkTree &t) {
  if (score > best_) return false;
  return offer(score, exactTreeOf(t));
}

bool KeptTrees::offer(int score, ExactTree &&e) {
  if (score > best_) return false;
  if (score < best_) {
    best_ = score;
    trees_.clear();
  }
  // With a cap of 2 and forms a and c held, d is turned away here, while b goes in and pushes c
  // out below.
  if (static_cast<int>(trees_.size()) == cap_ && e.form > trees_.rbegin()->first) return false;
  // The key is a copy, since e is moved from in the same call.
  std::string form = e.form;
  const bool added = trees_.emplace(std::move(form), std::move(e)).second;
  if (static_cast<int>(trees_.size()) > cap_) trees_.erase(std::prev(trees_.end()));
  return added;
}

void KeptTrees::merge(KeptTrees &&other) {
  if (other.best_ > best_) return;
  if (other.best_ < best_) {
    best_ = other.best_;
    trees_.clear();
  }
  trees_.merge(other.trees_);
  while (static_cast<int>(trees_.size()) > cap_) trees_.erase(std::prev(trees_.end()));
}

std::vector<ExactTree> KeptTrees::trees(int score) const {
  std::vector<ExactTree> out;
  out.reserve(trees_.size());
  for (const auto &[form, tree] : trees_) {
    out.push_back(tree);
    out.back().score = score;
  }
  return out;
}

}  // namespace brenvik::heuristic

// Units: pieces of one search as partial histories, their bytes, the split of
// a search into them, and the trees of their results.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engines/exact/exact.h"
#include "engines/exact/problem.h"
#include "engines/exact/worker.h"
#include "rules/limits.h"
#include "rules/reduction.h"
#include "tree/model/canonical.h"

namespace brenvik {

using exact::Problem;
using exact::Worker;

std::vector<std::uint8_t> serializeUnit(const ExactUnit &unit) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(unit.reductions.size())};
  appendReductionBytes(unit.reductions, out);
  return out;
}

ExactUnit parseUnit(const std::uint8_t *bytes, std::size_t size, int nrows) {
  if (nrows < 1 || nrows > kMaxExactRows)
    throw std::invalid_argument("a unit is read for 1 to 64 rows");
  if (size == 0) throw std::invalid_argument("a unit needs at least its count byte");
  const std::size_t count = bytes[0];
  const std::size_t wanted = 1 + kReductionBytes * count;
  if (size != wanted) {
    throw std::invalid_argument("a unit of " + std::to_string(count) + " reductions takes " +
                                std::to_string(wanted) + " bytes, not " + std::to_string(size));
  }
  ExactUnit unit{readReductionBytes(bytes + 1, count)};
  const HistoryFit fit = fitOfHistory(unit.reductions, nrows);
  if (fit.fitting < count) {
    throw std::invalid_argument("reduction " + std::to_string(fit.fitting + 1) +
                                " of the unit lies outside its " + std::to_string(fit.nodes) +
                                " nodes");
  }
  // The acceptance of each reduction is checked by replaying the unit on an
  // alignment of nrows empty rows.
  std::vector<const char *> rows(static_cast<std::size_t>(nrows), "");
  ExactSettings s;
  s.rows = rows.data();
  s.nrows = nrows;
  (void)unitState(s, unit);
  return unit;
}

std::vector<ExactUnit> expandUnits(const ExactSettings &settings, std::size_t atLeast) {
  exact::checkSettings(settings);
  const Problem problem(settings);
  Worker worker(problem, nullptr);
  // Breadth first: the front unit is replaced by its extensions at the back
  // until there are enough; complete histories stay as they are. Then the
  // most promising first: by score plus the bound of what is left.
  struct Piece {
    int score;
    int figure;
    ExactUnit unit;
  };
  std::vector<Piece> done;
  std::vector<Piece> queue{{0, 0, ExactUnit{}}};
  std::size_t front = 0;
  while (front < queue.size() && done.size() + (queue.size() - front) < atLeast) {
    Piece piece = queue[front++];
    const auto ext = worker.extensions(piece.unit);
    if (ext.empty()) {
      done.push_back(std::move(piece));
      continue;
    }
    for (const auto &e : ext) {
      ExactUnit child = piece.unit;
      child.reductions.push_back(e.reduction);
      queue.push_back(Piece{piece.score + e.cost, piece.score + e.cost + e.lb, std::move(child)});
    }
  }
  for (std::size_t j = front; j < queue.size(); ++j) done.push_back(std::move(queue[j]));
  std::stable_sort(done.begin(), done.end(),
                   [](const Piece &a, const Piece &b) { return a.figure < b.figure; });
  std::vector<ExactUnit> out;
  for (auto &d : done) out.push_back(std::move(d.unit));
  return out;
}

UnitState unitState(const ExactSettings &settings, const ExactUnit &unit) {
  exact::checkSettings(settings);
  const Problem problem(settings);
  Worker worker(problem, nullptr);
  return worker.state(unit);
}

ExactTree treeOfHistory(int nrows, const std::vector<Reduction> &reductions) {
  const int n = nrows;
  const int slots = 2 * n - 1;
  ExactTree t;
  t.nodes.assign(static_cast<std::size_t>(slots), -1);
  t.children.assign(2 * static_cast<std::size_t>(slots), -1);
  const HistoryFit fit = fitOfHistory(reductions, n);
  if (fit.fitting < reductions.size()) {
    throw std::invalid_argument("a reduction of the history lies outside its nodes");
  }
  if (fit.nodes != 1) throw std::invalid_argument("the history does not end in one node");
  // The slot of each node of the current state, in chromosome order; the
  // internal slots in the order the reductions make them.
  std::vector<int> current;
  for (int p = 0; p < n; ++p) current.push_back(n - 1 + p);
  int next = 0;
  for (const Reduction &r : reductions) {
    const auto block = current.begin() + r.position;
    for (int i = 0; i < r.half; ++i) {
      const int first = block[i], second = block[r.half + i];
      const int v = next++;
      t.children[2 * static_cast<std::size_t>(v)] = first;
      t.children[2 * static_cast<std::size_t>(v) + 1] = second;
      t.nodes[static_cast<std::size_t>(first)] = v;
      t.nodes[static_cast<std::size_t>(second)] = v;
      block[i] = v;
    }
    current.erase(block + r.half, block + 2 * r.half);
  }
  renumberPreorder(n, t.nodes.data(), t.children.data());
  t.form = parenthesisedForm(n, t.nodes.data(), t.children.data());
  return t;
}

ExactResult mergeUnits(const ExactSettings &settings, std::vector<UnitResult> results) {
  ExactResult out;
  int best = kNoBound;
  for (const UnitResult &r : results) {
    out.explored += r.explored;
    out.completeTrees += r.completeTrees;
    out.finished = out.finished && r.finished;
    if (r.best >= 0) best = std::min(best, r.best);
  }
  if (best >= kNoBound) return out;
  out.best = best;
  const long long limit = static_cast<long long>(best) + settings.keepWithin;
  for (UnitResult &r : results) {
    for (ScoredHistory &h : r.kept) {
      if (h.score > limit) continue;
      ExactTree t = treeOfHistory(settings.nrows, h.reductions);
      t.score = h.score;
      out.trees.push_back(std::move(t));
    }
  }
  std::sort(out.trees.begin(), out.trees.end(), [](const ExactTree &a, const ExactTree &b) {
    return a.score != b.score ? a.score < b.score : a.form < b.form;
  });
  return out;
}

}  // namespace brenvik

// Units: pieces of one search as partial histories, their bytes, the split of
// a search into them, and the trees of their results.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <tuple>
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
  // Best first: the unit of lowest figure is replaced by its extensions
  // until there are enough; complete histories stay as they are. A unit's
  // figure is never below its parent's: the parent's holds for every tree
  // below it too.
  struct Piece {
    int score;  // without the constant
    std::size_t seq;
    ExactUnit unit;
  };
  auto later = [](const Piece &a, const Piece &b) {
    return std::tie(a.unit.figure, a.seq) > std::tie(b.unit.figure, b.seq);
  };
  const UnitState root = worker.state(ExactUnit{});
  std::vector<Piece> done;
  std::vector<Piece> heap{{0, 0, ExactUnit{{}, root.score + root.lowerBound}}};
  std::size_t made = 1;
  while (!heap.empty() && done.size() + heap.size() < atLeast) {
    std::pop_heap(heap.begin(), heap.end(), later);
    Piece piece = std::move(heap.back());
    heap.pop_back();
    const auto ext = worker.extensions(piece.unit);
    if (ext.empty()) {
      done.push_back(std::move(piece));
      continue;
    }
    for (const auto &e : ext) {
      ExactUnit child = piece.unit;
      child.reductions.push_back(e.reduction);
      const int score = piece.score + e.cost;
      child.figure = std::max(piece.unit.figure, problem.constant + score + e.lb);
      heap.push_back(Piece{score, made++, std::move(child)});
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
  done.insert(done.end(), std::make_move_iterator(heap.begin()),
              std::make_move_iterator(heap.end()));
  std::sort(done.begin(), done.end(),
            [&later](const Piece &a, const Piece &b) { return later(b, a); });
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
  int left = kNoBound;  // the lowest bound of what unfinished units left
  for (const UnitResult &r : results) {
    out.explored += r.explored;
    out.completeTrees += r.completeTrees;
    out.finished = out.finished && r.finished;
    if (!r.finished) left = std::min(left, r.lowerBound);
    for (const ScoredHistory &h : r.kept) best = std::min(best, h.score);
  }
  out.lowerBound = std::min(best, left) >= kNoBound ? -1 : std::min(best, left);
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
  // A tree met twice (by a search and the checkpoint it took up) is kept once.
  out.trees.erase(
      std::unique(out.trees.begin(), out.trees.end(),
                  [](const ExactTree &a, const ExactTree &b) { return a.form == b.form; }),
      out.trees.end());
  return out;
}

}  // namespace brenvik

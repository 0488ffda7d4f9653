// Units: pieces of one search as partial histories, their bytes, the split of
// a search into them, and the trees of their results.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <span>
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

void TreeCounts::add(const TreeCounts &other) {
  for (const auto &[score, count] : other.byScore) byScore[score] += count;
  if (other.tallied < 0 || (tallied >= 0 && other.tallied > tallied)) return;
  if (other.tallied != tallied) {
    tallied = other.tallied;
    clades.clear();
    roots.clear();
  }
  for (const auto &[mask, count] : other.clades) clades[mask] += count;
  for (const auto &[mask, count] : other.roots) roots[mask] += count;
}

void TreeCounts::dropAbove(int limit) {
  byScore.erase(byScore.upper_bound(limit), byScore.end());
  if (tallied > limit) *this = TreeCounts{byScore, -1, {}, {}};
}

void writeFormOfHistory(int nrows, std::span<const Reduction> reductions, std::string &out,
                        std::vector<int> &scratch) {
  // Node ids: the leaf at position p is p, the j-th node made is nrows + j.
  // scratch: the children of each node made (two each), the nodes of the
  // current state in chromosome order, then the stack of the walk below
  // (each internal node popped pushes four: at most 3 n - 2 at once).
  const auto n = static_cast<std::size_t>(nrows);
  scratch.assign(2 * n + n + 3 * n, -1);
  int *children = scratch.data();
  int *current = scratch.data() + 2 * n;
  int *stack = scratch.data() + 3 * n;
  for (int p = 0; p < nrows; ++p) current[p] = p;
  int nodes = nrows;
  int made = 0;
  for (const Reduction &r : reductions) {
    int *block = current + r.position;
    for (int i = 0; i < r.half; ++i, ++made) {
      children[2 * made] = block[i];
      children[2 * made + 1] = block[r.half + i];
      block[i] = nrows + made;
    }
    std::copy(block + 2 * r.half, current + nodes, block + r.half);
    nodes -= r.half;
  }
  if (nodes != 1) throw std::invalid_argument("the history does not end in one node");
  out.clear();
  // Depth first from the root: ids to write, or -1 for "," and -2 for ")".
  std::size_t top = 0;
  stack[top++] = current[0];
  char digits[16];
  while (top > 0) {
    const int v = stack[--top];
    if (v == -1) {
      out += ',';
    } else if (v == -2) {
      out += ')';
    } else if (v < nrows) {
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, nrows - 1 + v);
      out.append(digits, end);
    } else {
      out += '(';
      const int j = v - nrows;
      stack[top++] = -2;
      stack[top++] = children[2 * j + 1];
      stack[top++] = -1;
      stack[top++] = children[2 * j];
    }
  }
}

std::string formOfHistory(int nrows, const std::vector<Reduction> &reductions) {
  std::string out;
  std::vector<int> scratch;
  writeFormOfHistory(nrows, reductions, out, scratch);
  return out;
}

void keptOfCap(std::vector<ScoredHistory> &kept, long long cap, int nrows) {
  for (ScoredHistory &h : kept) {
    if (h.form.empty()) h.form = formOfHistory(nrows, h.reductions);
  }
  std::sort(kept.begin(), kept.end(), [](const ScoredHistory &a, const ScoredHistory &b) {
    return a.score != b.score ? a.score < b.score : a.form < b.form;
  });
  // A tree met twice (a start tree, a checkpoint's) is kept once.
  kept.erase(std::unique(kept.begin(), kept.end(),
                         [](const ScoredHistory &a, const ScoredHistory &b) {
                           return a.score == b.score && a.form == b.form;
                         }),
             kept.end());
  if (cap <= 0 || kept.empty()) return;
  const auto ucap = static_cast<std::size_t>(cap);
  // The lowest score's trees, then those above it: each list the first cap.
  const auto above = std::find_if(kept.begin(), kept.end(), [&kept](const ScoredHistory &h) {
    return h.score != kept.front().score;
  });
  const auto lowest = static_cast<std::size_t>(above - kept.begin());
  const std::size_t keepAbove = std::min(kept.size() - lowest, ucap);
  std::vector<ScoredHistory> out;
  out.reserve(std::min(lowest, ucap) + keepAbove);
  std::move(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(std::min(lowest, ucap)),
            std::back_inserter(out));
  std::move(above, above + static_cast<std::ptrdiff_t>(keepAbove), std::back_inserter(out));
  kept = std::move(out);
}

ExactResult mergeUnits(const ExactSettings &settings, std::vector<UnitResult> results) {
  ExactResult out;
  int best = kNoBound;
  int left = kNoBound;  // the lowest bound of what unfinished units left
  TreeCounts counts;
  std::vector<ScoredHistory> kept;
  for (UnitResult &r : results) {
    out.explored += r.explored;
    out.completeTrees += r.completeTrees;
    out.finished = out.finished && r.finished;
    if (!r.finished) left = std::min(left, r.lowerBound);
    for (const ScoredHistory &h : r.kept) best = std::min(best, h.score);
    counts.add(r.counts);
    kept.insert(kept.end(), std::make_move_iterator(r.kept.begin()),
                std::make_move_iterator(r.kept.end()));
  }
  out.lowerBound = std::min(best, left) >= kNoBound ? -1 : std::min(best, left);
  if (best >= kNoBound) return out;
  out.best = best;
  const long long limit = static_cast<long long>(best) + settings.keepWithin;
  std::erase_if(kept, [limit](const ScoredHistory &h) { return h.score > limit; });
  counts.dropAbove(static_cast<int>(limit));
  // The trees kept and those counted: a search cut short may keep a tree it
  // did not meet (its start tree), and count it nowhere.
  keptOfCap(kept, 0, settings.nrows);
  long long keptBest = 0;
  for (const ScoredHistory &h : kept) keptBest += h.score == best ? 1 : 0;
  keptOfCap(kept, settings.maxTrees, settings.nrows);
  for (const auto &[score, count] : counts.byScore) {
    if (score == best) out.bestTrees = count;
    if (score > best) out.nearTrees += count;
  }
  out.bestTrees = std::max(out.bestTrees, keptBest);
  out.nearTrees = std::max(out.nearTrees, static_cast<long long>(kept.size()) - keptBest);
  if (counts.tallied == best) {
    out.clades = std::move(counts.clades);
    out.roots = std::move(counts.roots);
  }
  for (ScoredHistory &h : kept) {
    ExactTree t = treeOfHistory(settings.nrows, h.reductions);
    t.score = h.score;
    out.trees.push_back(std::move(t));
  }
  return out;
}

}  // namespace brenvik

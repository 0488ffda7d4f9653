// The threads of one search: the bound and the tree to start from, the
// split they share (less what a checkpoint found done), the trees and the
// lower bound of a search cut short, and the search again without a bound
// given from outside when it was too low.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engines/exact/coordination.h"
#include "engines/exact/exact.h"
#include "engines/exact/passes.h"
#include "engines/exact/problem.h"
#include "engines/exact/worker.h"
#include "engines/run_threads.h"
#include "tree/tree_arrays.h"

namespace brenvik {

namespace {

using exact::Coordination;
using exact::Piece;
using exact::Problem;
using exact::Worker;

// The tree the searches of one alignment start from when pruning: one greedy
// tree, made once for all of them. None when every tree is scored.
std::vector<ScoredHistory> greedyStart(const Problem &problem) {
  if (!problem.prune) return {};
  Worker greedy(problem, nullptr);
  return {greedy.greedyHistory()};
}

// What the threads start from: the bound (the one given, lowered to the
// score of the greedy tree) and that tree, kept as any tree met, so that a
// search cut short at once still has a tree to give.
struct Start {
  int bound = kNoBound;
  std::vector<ScoredHistory> trees;
};

Start startOf(const ExactSettings &settings, const std::vector<ScoredHistory> &greedy) {
  Start start{settings.initialBound >= 0 ? settings.initialBound : kNoBound, greedy};
  for (const ScoredHistory &h : greedy) start.bound = std::min(start.bound, h.score);
  return start;
}

// What a checkpoint leaves of the split: the units done, and the parts left
// of the units begun, each below its unit (its root).
struct Taken {
  std::vector<char> done;
  std::vector<Piece> left;
};

// Histories in order: by position, then half of each reduction.
struct HistoryOrder {
  bool operator()(const std::vector<Reduction> &a, const std::vector<Reduction> &b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](Reduction x, Reduction y) {
          return std::tie(x.position, x.half) < std::tie(y.position, y.half);
        });
  }
};

// The split's units by their histories.
class SplitIndex {
 public:
  explicit SplitIndex(const std::vector<ExactUnit> &split) {
    for (std::size_t k = 0; k < split.size(); ++k) index_.emplace(split[k].reductions, k);
  }
  // The unit whose history is `history` or begins it, if any.
  std::optional<std::size_t> below(const std::vector<Reduction> &history) const {
    for (std::size_t length = 0; length <= history.size(); ++length) {
      const auto at =
          index_.find(std::vector<Reduction>(history.begin(), history.begin() + length));
      if (at != index_.end()) return at->second;
    }
    return std::nullopt;
  }

 private:
  std::map<std::vector<Reduction>, std::size_t, HistoryOrder> index_;
};

// The checkpoint's units done and parts left, checked against the split;
// throws CheckpointMismatch for a unit done that is not one of the split, a
// part that lies below none left to do or is not an accepted history. A
// part's figure is worked out again: its unit's, or its own score and bound
// when higher.
Taken takenUp(const Problem &problem, const std::vector<ExactUnit> &split,
              const ExactCheckpoint &c) {
  const SplitIndex index(split);
  Taken taken{std::vector<char>(split.size(), 0), {}};
  for (std::size_t j = 0; j < c.done.size(); ++j) {
    const std::optional<std::size_t> unit = index.below(c.done[j].reductions);
    if (!unit || split[*unit].reductions != c.done[j].reductions) {
      throw CheckpointMismatch("done unit " + std::to_string(j + 1) +
                               " of the checkpoint is not a unit of this search");
    }
    taken.done[*unit] = 1;
  }
  Worker scorer(problem, nullptr);
  for (std::size_t j = 0; j < c.left.size(); ++j) {
    const std::string which = "part " + std::to_string(j + 1) + " left in the checkpoint";
    const std::optional<std::size_t> unit = index.below(c.left[j].reductions);
    if (!unit || taken.done[*unit] != 0) {
      throw CheckpointMismatch(which + " lies below no unit of this search left to do");
    }
    UnitState state;
    try {
      state = scorer.state(c.left[j]);
    } catch (const std::invalid_argument &e) {
      throw CheckpointMismatch(which + ": " + e.what());
    }
    ExactUnit part{c.left[j].reductions,
                   std::max(split[*unit].figure, state.score + state.lowerBound)};
    taken.left.push_back(Piece{std::move(part), *unit, false, 0});
  }
  return taken;
}

// The checkpoint's trees, each checked to be a complete history of these
// rows with the score recorded; throws CheckpointMismatch for one that is
// not.
std::vector<ScoredHistory> checkedTrees(const Problem &problem, const ExactCheckpoint &c) {
  Worker scorer(problem, nullptr);
  for (std::size_t j = 0; j < c.kept.size(); ++j) {
    const ScoredHistory &h = c.kept[j];
    const std::string which = "tree " + std::to_string(j + 1) + " of the checkpoint";
    UnitState state;
    try {
      state = scorer.state(ExactUnit{h.reductions});
    } catch (const std::invalid_argument &e) {
      throw CheckpointMismatch(which + ": " + e.what());
    }
    if (state.nodes != 1) throw CheckpointMismatch(which + " is not a complete history");
    if (state.score != h.score) {
      throw CheckpointMismatch(which + " scores " + std::to_string(state.score) +
                               " on these rows, not " + std::to_string(h.score));
    }
  }
  return c.kept;
}

// One thread's share: pieces until none is left, each piece's trees handed
// to the coordination as it ends.
UnitResult searchPieces(const Problem &problem, Coordination &coord, int thread) {
  Worker worker(problem, &coord, thread);
  worker.begin(-1, &coord.bound());
  while (std::optional<Piece> piece = coord.takePiece(thread)) {
    const bool complete = worker.searchFrom(piece->unit, &*piece);
    coord.pieceEnded(thread, *piece, worker.takeKept(), complete, worker.takeLeft(),
                     worker.leftBound());
  }
  UnitResult counts = worker.finish();
  counts.finished = true;  // the coordination knows what is done
  return counts;
}

// What the search counts of `trees` (met by an earlier search whose
// checkpoint is taken up, and not met again): each by its score, and the
// clades and root places of those of the lowest score.
TreeCounts countsOf(const std::vector<ScoredHistory> &trees, int nrows) {
  TreeCounts counts;
  for (const ScoredHistory &h : trees) {
    ++counts.byScore[h.score];
    if (counts.tallied < 0 || h.score < counts.tallied) {
      counts.tallied = h.score;
      counts.clades.clear();
      counts.roots.clear();
    }
    if (h.score != counts.tallied) continue;
    tallyClades(treeOfHistory(nrows, h.reductions).children, nrows, counts.clades, counts.roots);
  }
  return counts;
}

// Whether the search taking up a checkpoint meets history `h` again: it
// lies in a unit of the split not done, in the part left of it when the
// stopped search had begun it. A tree the stopped search kept without
// meeting it (its start tree) is met again there, so it is counted once.
bool metAgain(const ScoredHistory &h, const SplitIndex &index, const Taken &taken) {
  const std::optional<std::size_t> unit = index.below(h.reductions);
  if (!unit || taken.done[*unit] != 0) return false;
  bool begun = false;
  for (const Piece &p : taken.left) {
    if (p.root != *unit) continue;
    begun = true;
    const std::vector<Reduction> &part = p.unit.reductions;
    if (part.size() <= h.reductions.size() &&
        std::equal(part.begin(), part.end(), h.reductions.begin())) {
      return true;
    }
  }
  return !begun;
}

// Whether a checkpoint's kept trees may be only the first of a list cut at
// maxTrees: the trees past them were counted then, and those counts are not
// in the checkpoint.
bool mayBeCut(const ExactCheckpoint &earlier, long long maxTrees) {
  if (maxTrees <= 0) return false;
  long long best = 0, near = 0;
  for (const ScoredHistory &h : earlier.kept) (h.score == earlier.best ? best : near) += 1;
  return best >= maxTrees || near >= maxTrees;
}

// What one search knows from those before it (deepen, a checkpoint taken
// up): no tree scores below `floor`; it prunes every state whose figure
// passes `limit` (kNoBound: only by the trees met and the bound given);
// `explored`: the partial histories the searches before it explored, which
// its reports count as well.
struct Known {
  int floor = 0;
  int limit = kNoBound;
  long long explored = 0;
  long long completeTrees = 0;
  int best = -1;  // a score some tree reaches, when lower than the one given
};

// The checkpoint a search takes up: none when its lists may have been cut,
// for it cannot give the counts of every tree; the search starts again rather
// than undercount.
const ExactCheckpoint *takenUpFrom(const ExactSettings &settings) {
  return settings.resumeFrom != nullptr && !mayBeCut(*settings.resumeFrom, settings.maxTrees)
             ? settings.resumeFrom
             : nullptr;
}

ExactResult searchOnce(const ExactSettings &settings, const Problem &problem,
                       const std::vector<ScoredHistory> &greedy, const Known &known) {
  Start start = startOf(settings, greedy);
  if (known.limit < kNoBound)
    start.bound = std::min(start.bound, known.limit - settings.keepWithin);
  const ExactCheckpoint *earlier = takenUpFrom(settings);
  TreeCounts earlierCounts;
  // A search stopped before it starts (a replicate whose time is out) makes
  // one unit, not a split it will not search.
  const bool outOfTime = exact::stopAsked(settings) && earlier == nullptr;
  const std::size_t units = settings.units > 0 ? settings.units : splitUnits(settings.nrows);
  std::vector<ExactUnit> split = expandUnits(settings, outOfTime ? 1 : units);
  Taken taken = earlier != nullptr ? takenUp(problem, split, *earlier) : Taken{};
  if (earlier != nullptr) {
    std::vector<ScoredHistory> trees = checkedTrees(problem, *earlier);
    const SplitIndex index(split);
    std::vector<ScoredHistory> notMetAgain;
    for (const ScoredHistory &h : trees) {
      if (!metAgain(h, index, taken)) notMetAgain.push_back(h);
    }
    earlierCounts = countsOf(notMetAgain, settings.nrows);
    start.trees.insert(start.trees.end(), trees.begin(), trees.end());
    if (earlier->best >= 0) start.bound = std::min(start.bound, earlier->best);
  }
  Coordination coord(settings, std::move(split), std::move(taken.done), std::move(taken.left),
                     settings.threads, start.bound,
                     known.explored + (earlier != nullptr ? earlier->explored : 0));
  coord.setKnown(known.floor, known.limit);
  coord.keep(std::move(start.trees));
  std::vector<UnitResult> results(static_cast<std::size_t>(settings.threads) + 1);
  // The threads take pieces from one queue: when fewer can be started, those
  // that were search them all. One that fails stops the others.
  runOnThreads(settings.threads, [&](int t) {
    try {
      results[static_cast<std::size_t>(t)] = searchPieces(problem, coord, t);
    } catch (...) {
      coord.fail();
      throw;
    }
  });
  const bool finished = coord.finished();
  if (!finished) coord.finalCheckpoint();
  results.back() = coord.takeKept();
  results.back().counts.add(earlierCounts);
  ExactResult merged = mergeUnits(settings, std::move(results));
  merged.finished = finished;
  // The coordination's bound counts the best tree met, the pieces queued and
  // those cut short.
  if (!finished) {
    const int low = coord.lowerBound();
    merged.lowerBound = merged.best < 0 ? low : std::min(low, merged.best);
  }
  if (earlier != nullptr) merged.explored += earlier->explored;
  merged.handedOver = coord.handedOver();
  return merged;
}

// Deepening: passes pruned at rising limits below the best score known
// (passes.h has why and their limits).
//
// Why a pass proves its bound: it searches every state whose figure is at
// most its limit, and the states of a tree have figures at most its score.
// A state that the table of states met drops has every tree below it scoring
// more than some other tree (state_table.h), lower still, which the pass
// meets or drops in turn for a lower one; the scores fall, so the chain ends
// at a tree met. So a pass that meets no tree at its limit or below proves
// that none exists, and the bound rises to its limit + 1.
//
// A pass cut short (its deadline or the stop flag) ends the search with its
// best trees so far (the start's) and the bound proven.

// One pass pruned at `limit` (at least the margin), its checkpoints those of
// a search with nothing done yet: the units it ends are not ended for any
// limit above its own. `known.explored` counts the passes before it.
ExactResult searchPass(const ExactSettings &settings, const Problem &problem,
                       const std::vector<ScoredHistory> &greedy, const Known &known, int limit) {
  ExactSettings pass = settings;
  if (settings.checkpoint) {
    pass.checkpoint = [&settings](const ExactCheckpoint &c) {
      ExactCheckpoint none = c;
      none.done.clear();
      none.left.clear();
      settings.checkpoint(none);
    };
  }
  return searchOnce(pass, problem, greedy, Known{known.floor, limit, known.explored, 0});
}

// The passes (see above), their bound, work and any better tree met into
// `known`. Returns the result of the search when a pass is it: one cut short,
// or one that met trees far enough below its limit.
std::optional<ExactResult> deepen(const ExactSettings &settings, const Problem &problem,
                                  const std::vector<ScoredHistory> &greedy, Known &known) {
  const ExactCheckpoint *resumed = settings.resumeFrom;
  // A checkpoint of the search pruned at the best score: it goes on where it was.
  if (resumed != nullptr && (!resumed->done.empty() || !resumed->left.empty())) return std::nullopt;
  Worker scorer(problem, nullptr);
  const UnitState root = scorer.state(ExactUnit{});
  known.floor = std::max(known.floor, root.score + root.lowerBound);
  int best = startOf(settings, greedy).bound;
  if (resumed != nullptr && resumed->best >= 0) best = std::min(best, resumed->best);
  // The explored count of a checkpoint taken up, which each pass counts again.
  const ExactCheckpoint *takenUp = takenUpFrom(settings);
  const long long earlier = takenUp != nullptr ? takenUp->explored : 0;
  PassSchedule schedule(known.floor, best, settings.keepWithin, settings.deadline);
  long long split = -1;
  while (schedule.passNext()) {
    const int limit = schedule.limit();
    const auto began = std::chrono::steady_clock::now();
    ExactResult r = searchPass(settings, problem, greedy, known, limit);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - began;
    const long long explored = r.explored - earlier;
    // A tree at the limit or below: the best score known was not the best.
    // The pass missed no tree within the margin of its best when that is at
    // least the margin below its limit, and is then the whole search.
    const bool found = r.finished && r.best >= 0 && r.best <= limit;
    if (!r.finished || (found && r.best <= limit - settings.keepWithin)) {
      r.explored += known.explored;
      r.completeTrees += known.completeTrees;
      return r;
    }
    known.explored += explored;
    known.completeTrees += r.completeTrees;
    if (found) {
      known.best = r.best;
      return std::nullopt;
    }
    known.floor = limit + 1;
    // Every pass explores the split into units too, the same at every limit:
    // about what the first pass explores, taken off each count so that the
    // growth is not measured too shallow (which would call the search pruned
    // at the best score too early). When the first pass did more, the growth
    // comes out too steep, which only shortens the steps.
    if (split < 0) split = explored;
    schedule.passEnded(explored - split, seconds.count(), exact::stopAsked(settings));
  }
  return std::nullopt;
}

}  // namespace

std::size_t splitUnits(int nrows) {
  // About one unit per pair of rows: a handful for the small searches that
  // take milliseconds, thousands for the long ones.
  const std::size_t n = static_cast<std::size_t>(std::max(nrows, 1));
  return std::clamp<std::size_t>(n * n, 16, 4096);
}

ExactResult exactSearch(const ExactSettings &settings) {
  exact::checkSettings(settings);
  const Problem problem(settings);
  const std::vector<ScoredHistory> greedy = greedyStart(problem);
  Known known;
  // The bound an earlier search proved holds for this one.
  if (settings.resumeFrom != nullptr) known.floor = settings.resumeFrom->lowerBound;
  if (settings.deepen && problem.prune) {
    if (std::optional<ExactResult> cut = deepen(settings, problem, greedy, known)) {
      return std::move(*cut);
    }
  }
  ExactSettings first = settings;
  if (known.best >= 0) first.initialBound = known.best;
  ExactResult result = searchOnce(first, problem, greedy, known);
  if (result.finished && first.initialBound >= 0 &&
      (result.trees.empty() || result.best > first.initialBound)) {
    // The bound given was below the best tree: trees within the margin of
    // the best may have been pruned. Search again without it.
    ExactSettings again = settings;
    again.initialBound = -1;
    again.resumeFrom = nullptr;
    const ExactResult second = searchOnce(
        again, problem, greedy, Known{known.floor, kNoBound, known.explored + result.explored});
    const long long explored = result.explored + second.explored;
    const long long complete = result.completeTrees + second.completeTrees;
    result = second;
    result.explored = explored;
    result.completeTrees = complete;
  }
  result.explored += known.explored;
  result.completeTrees += known.completeTrees;
  return result;
}

UnitResult searchUnit(const ExactSettings &settings, const ExactUnit &unit, int bound,
                      std::atomic<int> *shared) {
  UnitSearcher searcher(settings);
  return searcher.search(unit, bound, shared);
}

UnitSearcher::UnitSearcher(const ExactSettings &settings) : settings_(settings) {
  exact::checkSettings(settings_);
  problem_ = std::make_unique<const Problem>(settings_);
}

UnitSearcher::~UnitSearcher() = default;

UnitResult UnitSearcher::search(const ExactUnit &unit, int bound, std::atomic<int> *shared) const {
  Coordination coord(settings_, {}, {}, {}, 1, kNoBound, 0);
  Worker worker(*problem_, &coord);
  return worker.run(unit, bound, shared);
}

}  // namespace brenvik

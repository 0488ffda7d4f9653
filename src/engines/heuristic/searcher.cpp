#include "engines/heuristic/searcher.h"

#include <algorithm>
#include <cassert>

namespace brenvik::heuristic {

using planes::PackedAlignment;

namespace {

// The chance, at each rank, that a randomised construction step takes the
// next reduction rather than this one.
constexpr double kDetour = 0.15;

}  // namespace

Searcher::Searcher(const Problem &problem, Shared &shared, std::uint64_t seed, int perturbations)
    : pr_(problem),
      shared_(shared),
      seed_(seed),
      perturbations_(perturbations),
      scorer_(problem.n, problem.maxNodeWords),
      builder_(problem.n, problem.maxNodeWords),
      regrafts_(static_cast<std::size_t>(2 * problem.n)),
      order_(static_cast<std::size_t>(2 * problem.n)) {}

bool Searcher::halted() {
  const long long total = scorer_.scored() + built_;
  shared_.addScored(total - passed_);
  passed_ = total;
  return shared_.halted();
}

bool Searcher::round(int r, KeptTrees &kept) {
  std::seed_seq seeds{static_cast<std::uint32_t>(seed_), static_cast<std::uint32_t>(seed_ >> 32),
                      static_cast<std::uint32_t>(r)};
  random_.seed(seeds);
  WorkTree t;
  const int m = replayHistory(pr_.n, history_.data(), 0, t, left_.data());
  built_ += builder_.complete(pr_.packed, t, left_.data(), m, random_, r == 0 ? 0.0 : kDetour);
  int score = descend(t, pr_.packed);
  keep(score, t, kept);
  for (int i = 0; i < perturbations_; ++i) {
    if (halted()) return false;
    WorkTree u = t;
    if (i % 2 == 0 && !pr_.packed.kept.columns.empty()) {
      ratchet(u);
    } else {
      rebuildTop(u);
    }
    const int lowered = descend(u, pr_.packed);
    keep(lowered, u, kept);
    if (lowered <= score) {
      t = u;
      score = lowered;
    }
  }
  return !halted();
}

void Searcher::keep(int score, const WorkTree &t, KeptTrees &kept) {
  kept.offer(score, t);
  shared_.lowerBest(score);
}

int Searcher::descend(WorkTree &t, const PackedAlignment &columns) {
  int score = scorer_.score(t, columns);
  const int nodes = t.nodes();
  for (int v = 0; v < nodes; ++v) order_[static_cast<std::size_t>(v)] = static_cast<NodeId>(v);
  std::shuffle(order_.begin(), order_.begin() + nodes, random_);
  // Round and round the nodes until a whole turn moves none.
  int quiet = 0;
  for (int i = 0; quiet < nodes; i = (i + 1) % nodes) {
    ++quiet;
    const int x = order_[static_cast<std::size_t>(i)];
    if (x == t.root) continue;
    if (halted()) break;
    int lowered = score;
    if (!improveBy(t, x, score, lowered)) continue;
    score = scorer_.score(t, columns);
    assert(score == lowered);
    quiet = 0;
  }
  return score;
}

bool Searcher::improveBy(WorkTree &t, int x, int score, int &lowered) {
  const int count = scorer_.regrafts(t, x, score - 1, regrafts_.data());
  if (count == 0) return false;
  std::stable_sort(regrafts_.begin(), regrafts_.begin() + count,
                   [](const Regraft &a, const Regraft &b) { return a.score < b.score; });
  for (int i = 0; i < count; ++i) {
    trial_ = t;
    regraft(trial_, x, regrafts_[static_cast<std::size_t>(i)].above);
    if (historyOf(trial_, history_.data()) < 0) continue;
    t = trial_;
    lowered = regrafts_[static_cast<std::size_t>(i)].score;
    return true;
  }
  return false;
}

void Searcher::ratchet(WorkTree &t) {
  const PackedAlignment weighted = pr_.reweighted(random_);
  descend(t, weighted);
}

void Searcher::rebuildTop(WorkTree &t) {
  const int length = historyOf(t, history_.data());
  std::uniform_int_distribution<int> draw(0, std::max(length - 1, 0));
  const int m = replayHistory(pr_.n, history_.data(), draw(random_), t, left_.data());
  built_ += builder_.complete(pr_.packed, t, left_.data(), m, random_, kDetour);
}

void Searcher::widen(KeptTrees &kept, int expansions) {
  const std::size_t seenCap = 4 * static_cast<std::size_t>(expansions);
  for (;;) {
    const int best = kept.best();
    std::vector<WorkTree> queue;
    std::set<std::string> seen;
    for (const ExactTree &e : kept.trees(best)) {
      queue.push_back(workTreeOf(e, pr_.n));
      seen.insert(e.form);
    }
    WorkTree better;
    int found = best;
    for (std::size_t head = 0;
         head < queue.size() && head < static_cast<std::size_t>(expansions) && found == best;
         ++head) {
      if (halted()) return;
      const WorkTree t = queue[head];
      found = expand(t, best, kept, queue, seen, seenCap, better);
    }
    if (found == best) return;
    keep(descend(better, pr_.packed), better, kept);
  }
}

int Searcher::expand(const WorkTree &t, int best, KeptTrees &kept, std::vector<WorkTree> &queue,
                     std::set<std::string> &seen, std::size_t seenCap, WorkTree &better) {
  [[maybe_unused]] const int score = scorer_.score(t, pr_.packed);
  assert(score == best);
  for (int x = 0; x < t.nodes(); ++x) {
    if (x == t.root) continue;
    const int count = scorer_.regrafts(t, x, best, regrafts_.data());
    for (int i = 0; i < count; ++i) {
      const Regraft &g = regrafts_[static_cast<std::size_t>(i)];
      trial_ = t;
      regraft(trial_, x, g.above);
      if (historyOf(trial_, history_.data()) < 0) continue;
      if (g.score < best) {
        better = trial_;
        return g.score;
      }
      if (seen.size() >= seenCap) continue;
      ExactTree e = exactTreeOf(trial_);
      if (!seen.insert(e.form).second) continue;
      kept.offer(best, std::move(e));
      queue.push_back(trial_);
    }
  }
  return best;
}

}  // namespace brenvik::heuristic

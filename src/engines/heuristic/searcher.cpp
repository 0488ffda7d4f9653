#include "engines/heuristic/searcher.h"

#include <algorithm>
#include <cassert>

namespace brenvik::heuristic {

namespace {

// The chance, at each rank, that a randomised construction step takes the
// next reduction rather than this one.
constexpr double kDetour = 0.15;

// The rootings of a tree met without the duplication test that its
// conversion tries besides its own.
constexpr std::size_t kRootingsTried = 4;

// The perturbations of a round, in turn. Each alone, or other mixes of
// them, find trees as good (bench/heuristic_families); in turn they spread
// the search over different neighbourhoods.
constexpr Perturbation kCycle[3] = {Perturbation::FreeRatchet, Perturbation::Ratchet,
                                    Perturbation::RebuildTop};
}  // namespace

Searcher::Searcher(const Problem &problem, Shared &shared, std::uint64_t seed, int patience)
    : pr_(problem),
      shared_(shared),
      seed_(seed),
      patience_(patience),
      scorer_(problem.n, problem.maxNodeWords),
      builder_(problem.n, problem.maxNodeWords),
      random_(streamGenerator(seed, 0)),
      regrafts_(static_cast<std::size_t>(2 * problem.n)),
      order_(static_cast<std::size_t>(2 * problem.n)) {}

void Searcher::passScored() {
  const long long total = scorer_.scored() + builder_.weighed();
  shared_.addScored(total - passed_);
  passed_ = total;
}

bool Searcher::halted() {
  passScored();
  return shared_.halted();
}

bool Searcher::round(int r, KeptTrees &kept) {
  random_ = streamGenerator(seed_, static_cast<std::uint64_t>(r));
  WorkTree t;
  const int m = replayHistory(pr_.n, history_.data(), 0, t, left_.data());
  builder_.complete(pr_.columns, t, left_.data(), m, random_,
                    BuildChoices{nullptr, r == 0 ? 0.0 : kDetour});
  descend(t, pr_.columns, Moves::Any);
  t = convert(t);
  int score = descend(t, pr_.columns, Moves::Duplication);
  keep(score, t, kept);
  // Perturbations until `patience_` of them in a row lower nothing.
  for (int i = 0, idle = 0; idle < patience_; ++i) {
    if (halted()) return false;
    WorkTree u = t;
    perturb(u, pr_.packed.kept.columns.empty() ? Perturbation::RebuildTop : kCycle[i % 3]);
    const int lowered = descend(u, pr_.columns, Moves::Duplication);
    keep(lowered, u, kept);
    idle = lowered < score ? 0 : idle + 1;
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

int Searcher::descend(WorkTree &t, const Columns &columns, Moves moves) {
  int score = scorer_.score(t, columns);
  const int nodes = t.nodes();
  for (int v = 0; v < nodes; ++v) order_[static_cast<std::size_t>(v)] = static_cast<NodeId>(v);
  shuffle(order_.data(), static_cast<std::size_t>(nodes), random_);
  // Round and round the nodes until a whole turn moves none.
  int quiet = 0;
  for (int i = 0; quiet < nodes; i = (i + 1) % nodes) {
    ++quiet;
    const int x = order_[static_cast<std::size_t>(i)];
    if (x == t.root) continue;
    if (halted()) break;
    int lowered = score;
    if (!improveBy(t, x, score, moves, lowered)) continue;
    score = scorer_.score(t, columns);
    assert(score == lowered);
    quiet = 0;
  }
  return score;
}

bool Searcher::improveBy(WorkTree &t, int x, int score, Moves moves, int &lowered) {
  const int count = scorer_.regrafts(t, x, score - 1, regrafts_.data());
  if (count == 0) return false;
  std::stable_sort(regrafts_.begin(), regrafts_.begin() + count,
                   [](const Regraft &a, const Regraft &b) { return a.score < b.score; });
  for (int i = 0; i < count; ++i) {
    trial_ = t;
    regraft(trial_, x, regrafts_[static_cast<std::size_t>(i)].above);
    if (moves == Moves::Duplication && historyOf(trial_, history_.data()) < 0) continue;
    t = trial_;
    lowered = regrafts_[static_cast<std::size_t>(i)].score;
    return true;
  }
  return false;
}

WorkTree Searcher::convert(const WorkTree &u) {
  // The edges to root u on, those whose rooting reduces furthest first.
  // Each edge once: the root's two children share the edge through it.
  struct Rooting {
    int left;
    NodeId above;
  };
  std::vector<Rooting> rootings;
  const int skipped = u.kids[static_cast<std::size_t>(u.root)][1];
  for (int v = 0; v < u.nodes(); ++v) {
    if (v == u.root || v == skipped) continue;
    WorkTree rooted = u;
    rerootAbove(rooted, v);
    int left = 0;
    reduceSiblingBlocks(rooted, history_.data(), left);
    rootings.push_back(Rooting{left, static_cast<NodeId>(v)});
  }
  std::stable_sort(rootings.begin(), rootings.end(),
                   [](const Rooting &a, const Rooting &b) { return a.left < b.left; });
  // The few that reduce furthest and u's own rooting (the edge above a
  // child of its root): trying every edge finds no better trees
  // (bench/heuristic_families), at twice the cost.
  if (rootings.size() > kRootingsTried) {
    rootings.resize(kRootingsTried);
    rootings.push_back(Rooting{0, u.kids[static_cast<std::size_t>(u.root)][0]});
  }
  WorkTree best;
  int bestScore = kNoBound;
  for (const Rooting &rooting : rootings) {
    WorkTree rooted = u;
    rerootAbove(rooted, rooting.above);
    guide_.follow(rooted);
    // The blocks of the guide's own siblings come first whatever the order
    // (they keep every clade): made at once, the rest weighed.
    int m = 0;
    const int made = reduceSiblingBlocks(rooted, history_.data(), m);
    WorkTree d;
    m = replayHistory(pr_.n, history_.data(), made, d, left_.data());
    const int score = builder_.complete(pr_.columns, d, left_.data(), m, random_,
                                        BuildChoices{&guide_, 0.0, bestScore - 1});
    if (score >= 0) {
      bestScore = score;
      best = d;
    }
  }
  return best;
}

void Searcher::freeRatchet(WorkTree &t) {
  const Reweighted weighted(pr_, random_);
  descend(t, weighted.columns(), Moves::Any);
  descend(t, pr_.columns, Moves::Any);
  t = convert(t);
}

void Searcher::ratchet(WorkTree &t) {
  const Reweighted weighted(pr_, random_);
  descend(t, weighted.columns(), Moves::Duplication);
}

void Searcher::rebuildTop(WorkTree &t) {
  const int length = historyOf(t, history_.data());
  const int kept = static_cast<int>(random_.below(static_cast<std::uint32_t>(std::max(length, 1))));
  const int m = replayHistory(pr_.n, history_.data(), kept, t, left_.data());
  builder_.complete(pr_.columns, t, left_.data(), m, random_, BuildChoices{nullptr, kDetour});
}

void Searcher::perturb(WorkTree &t, Perturbation kind) {
  switch (kind) {
    case Perturbation::FreeRatchet:
      freeRatchet(t);
      break;
    case Perturbation::Ratchet:
      ratchet(t);
      break;
    case Perturbation::RebuildTop:
      rebuildTop(t);
      break;
  }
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
    keep(descend(better, pr_.columns, Moves::Duplication), better, kept);
  }
}

int Searcher::expand(const WorkTree &t, int best, KeptTrees &kept, std::vector<WorkTree> &queue,
                     std::set<std::string> &seen, std::size_t seenCap, WorkTree &better) {
  [[maybe_unused]] const int score = scorer_.score(t, pr_.columns);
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

// How far the exact search's bound of a state falls short of what lies
// below it, on an alignment file (a realistic family:
// families/indelible_family.py): states that the search visits (random
// walks from the start down steps whose figure is within the best score,
// which every visited state's ancestors are), each of `nodes` nodes, and
// for each the score plus bound (the figure), the best tree over its nodes
// free of the duplication constraint (every tree enumerated, 10 nodes at
// most), the best duplication tree over them, and the best tree below the
// state in the search's own order, all with the state's score.
//   exact_state_gaps ALIGNMENT BEST NODES SAMPLES [--seed S]
// BEST: the best score of the alignment (the exact search's).
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_args.h"
#include "common/exact_alignment.h"
#include "driver/alignment_input/alignment.h"
#include "engines/exact/exact.h"
#include "engines/exact/problem.h"
#include "engines/exact/worker.h"

using brenvik::bench::parseInt;
using brenvik::exact::Problem;

namespace {

// The best score of every unrooted tree over the sets `leaves` (at least 3),
// by adding each leaf on every edge of the trees of the ones before it.
class EveryTree {
 public:
  EveryTree(const Problem &pr, std::vector<const std::uint64_t *> leaves)
      : pr_(pr),
        leaves_(std::move(leaves)),
        m_(static_cast<int>(leaves_.size())),
        scratch_(static_cast<std::size_t>(2 * m_) * static_cast<std::size_t>(pr.nodeWords)) {}

  int best() {
    edges_ = {{0, m_}, {1, m_}, {2, m_}};
    add(3, m_ + 1);
    return best_;
  }

 private:
  void add(int leaf, int next) {
    if (leaf == m_) {
      best_ = std::min(best_, score());
      return;
    }
    const std::size_t count = edges_.size();
    for (std::size_t e = 0; e < count; ++e) {
      const auto [a, b] = edges_[e];
      edges_[e] = {a, next};
      edges_.push_back({next, b});
      edges_.push_back({next, leaf});
      add(leaf + 1, next + 1);
      edges_.pop_back();
      edges_.pop_back();
      edges_[e] = {a, b};
    }
  }
  // Fitch's score, the tree hung from leaf 0.
  int score() {
    std::vector<std::vector<int>> next(static_cast<std::size_t>(2 * m_ - 2));
    for (const auto &[a, b] : edges_) {
      next[static_cast<std::size_t>(a)].push_back(b);
      next[static_cast<std::size_t>(b)].push_back(a);
    }
    int total = 0, slot = 0;
    std::function<const std::uint64_t *(int, int)> up = [&](int v, int from) {
      if (v < m_) return leaves_[static_cast<std::size_t>(v)];
      const std::uint64_t *children[2];
      int c = 0;
      for (const int w : next[static_cast<std::size_t>(v)]) {
        if (w != from) children[c++] = up(w, v);
      }
      std::uint64_t *set = scratch_.data() + static_cast<std::size_t>(slot++) * pr_.nodeWords;
      total += pr_.kernels->join(children[0], children[1], set, pr_.blocks);
      return static_cast<const std::uint64_t *>(set);
    };
    const std::uint64_t *top = up(next[0][0], 0);
    return total + pr_.kernels->joinCost(top, leaves_[0], pr_.blocks, 1 << 30);
  }

  const Problem &pr_;
  std::vector<const std::uint64_t *> leaves_;
  int m_;
  brenvik::planes::AlignedWords scratch_;
  std::vector<std::pair<int, int>> edges_;
  int best_ = 1 << 30;
};

// The node sets of the state that the unit's reductions make, into `owned`.
std::vector<const std::uint64_t *> setsOf(const Problem &pr, const brenvik::ExactUnit &unit,
                                          std::vector<brenvik::planes::AlignedWords> &owned) {
  std::vector<const std::uint64_t *> nodes;
  for (int r = 0; r < pr.n; ++r) nodes.push_back(pr.leaf(r));
  for (const brenvik::Reduction &red : unit.reductions) {
    std::vector<const std::uint64_t *> next(nodes.begin(), nodes.begin() + red.position);
    for (int i = 0; i < red.half; ++i) {
      owned.emplace_back(static_cast<std::size_t>(pr.nodeWords));
      pr.kernels->join(nodes[static_cast<std::size_t>(red.position + i)],
                       nodes[static_cast<std::size_t>(red.position + red.half + i)],
                       owned.back().data(), pr.blocks);
      next.push_back(owned.back().data());
    }
    next.insert(next.end(), nodes.begin() + red.position + 2 * red.half, nodes.end());
    nodes = std::move(next);
  }
  return nodes;
}

}  // namespace

int main(int argc, char **argv) {
  int best = 0, nodes = 0, samples = 0, seed = 1;
  bool ok = argc >= 5 && parseInt(argv[2], best) && parseInt(argv[3], nodes) &&
            parseInt(argv[4], samples);
  for (int a = 5; ok && a < argc; ++a) {
    ok = std::strcmp(argv[a], "--seed") == 0 && a + 1 < argc && parseInt(argv[++a], seed);
  }
  if (!ok || nodes < 3 || samples < 1) {
    std::fprintf(stderr,
                 "usage: exact_state_gaps ALIGNMENT BEST NODES(3 or more) SAMPLES [--seed S]\n");
    return 2;
  }
  try {
    brenvik::test::ExactAlignment aligned(brenvik::driver::readAlignment(argv[1], {}).rows);
    brenvik::ExactSettings &s = aligned.settings;
    const Problem pr(s);
    brenvik::exact::Worker worker(pr, nullptr);
    // The trees below a state in the search's order, every one scored: the
    // pruning search may drop a state for one outside the state's own trees
    // (state_table.h), which is sound for the whole search, not for the
    // best below one state.
    brenvik::ExactSettings every = s;
    every.mode = brenvik::ExactMode::Enumerate;
    const Problem enumerated(every);
    brenvik::exact::Worker below(enumerated, nullptr);
    std::mt19937 random(static_cast<unsigned>(seed));
    std::printf(
        "| nodes | figure | free of the constraint | duplication trees | in the search's order "
        "|\n");
    std::printf("|---|---|---|---|---|\n");
    for (int done = 0; done < samples;) {
      // A random walk down steps within the best score.
      brenvik::ExactUnit unit;
      int score = 0;
      bool lost = false;
      while (worker.state(unit).nodes > nodes) {
        std::vector<brenvik::exact::Worker::Extension> within;
        for (const auto &e : worker.extensions(unit)) {
          if (pr.constant + score + e.cost + e.lb <= best) within.push_back(e);
        }
        if (within.empty()) {
          lost = true;
          break;
        }
        const auto &e = within[random() % within.size()];
        unit.reductions.push_back(e.reduction);
        score += e.cost;
      }
      const brenvik::UnitState state = worker.state(unit);
      if (lost || state.nodes != nodes) continue;
      ++done;
      std::vector<brenvik::planes::AlignedWords> owned;
      const std::vector<const std::uint64_t *> sets = setsOf(pr, unit, owned);
      // The duplication trees over the state's nodes: a problem of the same
      // columns whose leaves are those nodes.
      Problem over(s);
      over.n = nodes;
      for (int i = 0; i < nodes; ++i) {
        std::memcpy(over.leaves.data() + static_cast<std::size_t>(i) * pr.nodeWords,
                    sets[static_cast<std::size_t>(i)], sizeof(std::uint64_t) * pr.nodeWords);
      }
      brenvik::exact::Worker overWorker(over, nullptr);
      // Each score of the two searches holds the constant columns once.
      const int duplication =
          state.score + overWorker.run(brenvik::ExactUnit{}, -1, nullptr).best - pr.constant;
      const int order = below.run(unit, -1, nullptr).best;
      std::string free = "-";
      if (nodes <= 10) free = std::to_string(state.score + EveryTree(pr, sets).best());
      std::printf("| %d | %d | %s | %d | %d |\n", nodes, state.score + state.lowerBound,
                  free.c_str(), duplication, order);
      std::fflush(stdout);
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "exact_state_gaps: %s\n", e.what());
    return 1;
  }
  return 0;
}

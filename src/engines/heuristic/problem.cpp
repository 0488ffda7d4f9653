/*
 * Prepares the data that the searchers read and runs the state they share. Problem packs the
 * alignment once and keeps its informative columns as text, from which each Reweighted draws and
 * packs extra columns to set beside the original planes. Shared hands out rounds, latches the
 * halt, and tracks the best score and the count for progress reports, mostly by relaxed atomics,
 * as these values publish no other data between threads.
 */
#include "engines/heuristic/problem.h"

#include <algorithm>
#include <cmath>

namespace brenvik::heuristic {

using planes::PackedAlignment;

namespace {

std::vector<std::string> informativeRows(const HeuristicSettings &s,
                                         const std::vector<int> &columns) {
  std::vector<std::string> out(static_cast<std::size_t>(s.nrows));
  for (int r = 0; r < s.nrows; ++r) {
    std::string &row = out[static_cast<std::size_t>(r)];
    row.reserve(columns.size());
    for (const int c : columns) row.push_back(s.rows[r][c]);
  }
  return out;
}

// A node's words over the informative columns and those a reweighted copy
// adds, each packed in its own blocks.
int nodeWordsFor(int informative, int extra) {
  // Each part is rounded up to whole blocks of 256 columns, with one block at least: 300
  // informative and 75 extra columns take 2 + 1 = 3 blocks.
  return (std::max(1, (informative + 255) / 256) + std::max(1, (extra + 255) / 256)) *
         planes::kBlockWords;
}

}  // namespace

// Members are initialised in the order the struct declares them, and later ones read packed and
// extraColumns, so those two must stay declared before their users.
Problem::Problem(const HeuristicSettings &s)
    : n(s.nrows),
      packed(s.rows, s.nrows, s.ncols, s.path),
      columns(columnsOf(packed)),
      informative(informativeRows(s, packed.kept.columns)),
      extraColumns(static_cast<int>(
          std::lround(kRatchetShare * static_cast<double>(packed.kept.columns.size())))),
      maxNodeWords(nodeWordsFor(static_cast<int>(packed.kept.columns.size()), extraColumns)),
      path(s.path) {}

namespace {

// The rows over `extra` columns of the informative ones, drawn at random.
std::vector<std::string> drawnRows(const Problem &problem, Xoshiro256StarStar &random) {
  const int width = static_cast<int>(problem.packed.kept.columns.size());
  // The columns are drawn once, before the rows are built, so that every row takes the same
  // columns in the same order.
  std::vector<int> drawn(static_cast<std::size_t>(problem.extraColumns));
  for (int &c : drawn)
    c = static_cast<int>(random.below(static_cast<std::uint32_t>(std::max(width, 1))));
  std::vector<std::string> rows(static_cast<std::size_t>(problem.n));
  for (int r = 0; r < problem.n; ++r) {
    for (const int c : drawn) {
      rows[static_cast<std::size_t>(r)].push_back(
          problem.informative[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
    }
  }
  return rows;
}

PackedAlignment packedRows(const std::vector<std::string> &rows, int ncols, FitchPath path) {
  const std::vector<const char *> pointers = planes::rowPointers(rows);
  return PackedAlignment(pointers.data(), static_cast<int>(rows.size()), ncols, path);
}

}  // namespace

// drawn_ must stay declared before leaves_, whose size depends on drawn_.nodeWords.
Reweighted::Reweighted(const Problem &problem, Xoshiro256StarStar &random)
    : drawn_(packedRows(drawnRows(problem, random), problem.extraColumns, problem.path)),
      leaves_(static_cast<std::size_t>(problem.n) *
              static_cast<std::size_t>(problem.packed.nodeWords + drawn_.nodeWords)) {
  // Every column drawn is informative, so the drawn copy keeps them all.
  const std::size_t first = static_cast<std::size_t>(problem.packed.nodeWords);
  const std::size_t second = static_cast<std::size_t>(drawn_.nodeWords);
  for (int r = 0; r < problem.n; ++r) {
    // Rows lie end to end, both parts of one row together: with first = 8 and second = 4, row 2
    // starts at word 24 and its drawn part at word 32.
    std::uint64_t *row = leaves_.data() + static_cast<std::size_t>(r) * (first + second);
    std::copy(problem.packed.leaf(r), problem.packed.leaf(r) + first, row);
    std::copy(drawn_.leaf(r), drawn_.leaf(r) + second, row + first);
  }
  columns_ = Columns{problem.packed.kernels, problem.packed.blocks + drawn_.blocks, leaves_.data()};
}

Shared::Shared(const HeuristicSettings &settings, int constant, int rounds)
    : settings_(settings),
      constant_(constant),
      rounds_(rounds),
      best_(kNoBound),
      lastReport_(std::chrono::steady_clock::now()) {}

// The atomic increment gives each caller a different number. The counter runs on past rounds_, and
// those numbers come back as -1.
int Shared::nextRound() {
  // Round 0 even when halted: its first tree is the least a search gives.
  const int r = next_.fetch_add(1, std::memory_order_relaxed);
  if (r > 0 && halted()) return -1;
  return r < rounds_ ? r : -1;
}

bool Shared::halted() {
  // Once the flag is set, later calls return without reading the clock, and clearing `stop`
  // afterwards does not revive the search.
  if (halted_.load(std::memory_order_relaxed)) return true;
  const bool asked = settings_.stop != nullptr && settings_.stop->load(std::memory_order_relaxed);
  if (asked || std::chrono::steady_clock::now() >= settings_.deadline) {
    halted_.store(true, std::memory_order_relaxed);
    return true;
  }
  return false;
}

void Shared::lowerBest(int score) {
  int seen = best_.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`, so the loop ends either with this score stored or with one
  // at least as low found there.
  while (score < seen && !best_.compare_exchange_weak(seen, score, std::memory_order_relaxed)) {
  }
}

void Shared::addScored(long long trees) {
  scored_.fetch_add(trees, std::memory_order_relaxed);
  maybeReport();
}

void Shared::maybeReport() {
  if (!settings_.progress) return;
  // A thread that finds another reporting goes on without waiting. The lock also guards
  // lastReport_ and is held through the callback, so calls to it never overlap.
  std::unique_lock<std::mutex> lock(reporting_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastReport_ < std::chrono::milliseconds(200)) return;
  lastReport_ = now;
  const int best = best_.load(std::memory_order_relaxed);
  // kNoBound means that no tree has been met yet, so the constant is not added to it.
  settings_.progress(
      HeuristicProgress{best >= kNoBound ? -1 : best + constant_, roundsDone(), rounds_, scored()});
}

}  // namespace brenvik::heuristic

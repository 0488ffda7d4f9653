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

int nodeWordsFor(int columns) { return std::max(1, (columns + 255) / 256) * planes::kBlockWords; }

}  // namespace

Problem::Problem(const HeuristicSettings &s)
    : n(s.nrows),
      packed(s.rows, s.nrows, s.ncols, s.path),
      informative(informativeRows(s, packed.kept.columns)),
      extraColumns(static_cast<int>(
          std::lround(kRatchetShare * static_cast<double>(packed.kept.columns.size())))),
      maxNodeWords(nodeWordsFor(static_cast<int>(packed.kept.columns.size()) + extraColumns)),
      path(s.path) {}

PackedAlignment Problem::reweighted(std::mt19937_64 &random) const {
  const int width = static_cast<int>(packed.kept.columns.size());
  std::vector<std::string> rows = informative;
  std::uniform_int_distribution<int> column(0, std::max(width - 1, 0));
  std::vector<int> drawn(static_cast<std::size_t>(extraColumns));
  for (int &c : drawn) c = column(random);
  for (std::string &row : rows) {
    const std::string original = row;
    for (const int c : drawn) row.push_back(original[static_cast<std::size_t>(c)]);
  }
  std::vector<const char *> pointers;
  for (const std::string &row : rows) pointers.push_back(row.c_str());
  // Every column drawn is informative, so the copy keeps them all.
  return PackedAlignment(pointers.data(), n, width + extraColumns, path);
}

Shared::Shared(const HeuristicSettings &settings, int constant, int rounds)
    : settings_(settings),
      constant_(constant),
      rounds_(rounds),
      best_(kNoBound),
      lastReport_(std::chrono::steady_clock::now()) {}

int Shared::nextRound() {
  // Round 0 even when halted: its first tree is the least a search gives.
  const int r = next_.fetch_add(1, std::memory_order_relaxed);
  if (r > 0 && halted()) return -1;
  return r < rounds_ ? r : -1;
}

bool Shared::halted() {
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
  while (score < seen && !best_.compare_exchange_weak(seen, score, std::memory_order_relaxed)) {
  }
}

void Shared::addScored(long long trees) {
  scored_.fetch_add(trees, std::memory_order_relaxed);
  maybeReport();
}

void Shared::maybeReport() {
  if (!settings_.progress) return;
  std::unique_lock<std::mutex> lock(reporting_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastReport_ < std::chrono::milliseconds(200)) return;
  lastReport_ = now;
  const int best = best_.load(std::memory_order_relaxed);
  settings_.progress(
      HeuristicProgress{best >= kNoBound ? -1 : best + constant_, roundsDone(), rounds_, scored()});
}

}  // namespace brenvik::heuristic

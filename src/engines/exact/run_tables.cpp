#include "engines/exact/run_tables.h"

#include <algorithm>

namespace brenvik::exact {

namespace {

// Above this, per thread and kind of accumulator, the depths share one slab
// (64 rows of 10,000 columns would take about 150 MiB a kind).
constexpr std::size_t kPerDepthBudget = std::size_t{48} << 20;

}  // namespace

RunTables::RunTables(int n, int blocks, int words, planes::KernelTable::RunFunction run,
                     const std::uint64_t *none)
    : blocks_(blocks),
      run_(run),
      none_(none),
      positions_(static_cast<std::size_t>(n) + 1),
      stride_(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(words)),
      // A state makes at most 2m accumulators (its prefixes and suffixes from
      // scratch), m <= n.
      slabSlots_(2 * static_cast<std::size_t>(n)),
      perDepth_(positions_ * slabSlots_ * stride_ * sizeof(std::uint64_t) <= kPerDepthBudget),
      slabs_((perDepth_ ? positions_ : 1) * slabSlots_ * stride_),
      prefix_(positions_ * positions_, nullptr),
      suffix_(positions_ * positions_, nullptr),
      made_(positions_, 0),
      runNodes_(static_cast<std::size_t>(n)),
      runOut_(static_cast<std::size_t>(n)) {}

std::uint64_t *RunTables::slot(int d, int j) const {
  const std::size_t slab = perDepth_ ? static_cast<std::size_t>(d) : 0;
  return slabs_.data() + (slab * slabSlots_ + static_cast<std::size_t>(j)) * stride_;
}

void RunTables::forgetFrom(int d) { std::fill(made_.begin() + d, made_.end(), 0); }

void RunTables::makeRun(const std::uint64_t *const *nodes, int first, int count, int step,
                        const std::uint64_t *from, const std::uint64_t **out, int d, int &used) {
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) {
    runNodes_[static_cast<std::size_t>(i)] = nodes[first + step * i];
    runOut_[static_cast<std::size_t>(i)] = slot(d, used + i);
    out[step * i] = runOut_[static_cast<std::size_t>(i)];
  }
  used += count;
  run_(runNodes_.data(), count, from, runOut_.data(), blocks_);
}

void RunTables::make(int d, const std::uint64_t *const *nodes, int m, const Reduction *from) {
  const std::uint64_t **prefix = prefix_.data() + at(d, 0);
  const std::uint64_t **suffix = suffix_.data() + at(d, 0);
  // Candidates read prefixes 0..m-2 (a block starts at m-2 at the latest)
  // and suffixes 2..m; the per-column floors read suffix 0.
  const int lastPrefix = std::max(m - 2, 0);
  int used = 0;
  if (perDepth_ && from != nullptr && d > 0 && made(d - 1)) {
    const int p = from->position, k = from->half;
    const std::uint64_t *const *parentPrefix = prefix_.data() + at(d - 1, 0);
    const std::uint64_t *const *parentSuffix = suffix_.data() + at(d - 1, 0);
    const int shared = std::min(p, lastPrefix);
    std::copy(parentPrefix, parentPrefix + shared + 1, prefix);
    makeRun(nodes, shared, lastPrefix - shared, 1, prefix[shared], prefix + shared + 1, d, used);
    std::copy(parentSuffix + p + 2 * k, parentSuffix + m + k + 1, suffix + p + k);
    makeRun(nodes, p + k - 1, p + k, -1, suffix[p + k], suffix + p + k - 1, d, used);
  } else {
    prefix[0] = none_;
    makeRun(nodes, 0, lastPrefix, 1, none_, prefix + 1, d, used);
    suffix[m] = none_;
    makeRun(nodes, m - 1, m, -1, none_, suffix + m - 1, d, used);
  }
  made_[static_cast<std::size_t>(d)] = 1;
}

}  // namespace brenvik::exact

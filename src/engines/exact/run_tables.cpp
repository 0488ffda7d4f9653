/*
 * Builds, for one state at a time, accumulators over the runs of nodes at its start and end, each
 * extending the previous run by one node. The position tables hold pointers, so a state can reuse
 * its parent's accumulators by copying pointers, possibly into slabs of several shallower depths.
 * Parents must therefore be made before their children and stay unchanged while those are read.
 */
#include "engines/exact/run_tables.h"

#include <algorithm>

namespace brenvik::exact {

namespace {

// Above this, per thread and kind of accumulator, the depths share one slab
// (64 rows of 10,000 columns would take about 150 MiB a kind).
constexpr std::size_t kPerDepthBudget = std::size_t{48} << 20;

}  // namespace

// The initializers read members set before them, so the declaration order in the class matters.
// With n = 64, a slab per depth takes 65 * 128 * 8 = 66,560 bytes per stride word, which fits the
// budget up to a stride of 756.
RunTables::RunTables(int n, int blocks, int words, planes::KernelTable::RunFunction run,
                     std::uint64_t noneWord)
    : blocks_(blocks),
      run_(run),
      positions_(static_cast<std::size_t>(n) + 1),
      stride_(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(words)),
      // A state makes at most 2m accumulators (its prefixes and suffixes from
      // scratch), m <= n.
      slabSlots_(2 * static_cast<std::size_t>(n)),
      perDepth_(positions_ * slabSlots_ * stride_ * sizeof(std::uint64_t) <= kPerDepthBudget),
      none_(stride_),
      slabs_((perDepth_ ? positions_ : 1) * slabSlots_ * stride_),
      prefix_(positions_ * positions_, nullptr),
      suffix_(positions_ * positions_, nullptr),
      lastPrefix_(positions_, 0),
      firstSuffix_(positions_, 0),
      made_(positions_, 0),
      runNodes_(static_cast<std::size_t>(n)),
      runOut_(static_cast<std::size_t>(n)) {
  std::fill(none_.data(), none_.data() + stride_, noneWord);
}

std::uint64_t *RunTables::slot(int d, int j) const {
  // With one shared slab, each make overwrites the accumulators of the last, so they must be read
  // before it.
  const std::size_t slab = perDepth_ ? static_cast<std::size_t>(d) : 0;
  return slabs_.data() + (slab * slabSlots_ + static_cast<std::size_t>(j)) * stride_;
}

// Clearing the flags is enough: make tests the parent's flag before it copies any pointer.
void RunTables::forgetFrom(int d) { std::fill(made_.begin() + d, made_.end(), 0); }

void RunTables::makeRun(const std::uint64_t *const *nodes, int first, int count, int step,
                        const std::uint64_t *from, const std::uint64_t **out, int d, int &used) {
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) {
    runNodes_[static_cast<std::size_t>(i)] = nodes[first + step * i];
    runOut_[static_cast<std::size_t>(i)] = slot(d, used + i);
    out[step * i] = runOut_[static_cast<std::size_t>(i)];
  }
  // The suffix run continues after the prefix run's slots instead of overwriting them.
  used += count;
  run_(runNodes_.data(), count, from, runOut_.data(), blocks_);
}

void RunTables::make(int d, const std::uint64_t *const *nodes, int m, const Reduction *from,
                     int lastPrefix, int firstSuffix) {
  const std::uint64_t **prefix = prefix_.data() + at(d, 0);
  const std::uint64_t **suffix = suffix_.data() + at(d, 0);
  // Positions 0..prefixFrom of the prefixes and suffixFrom..m of the
  // suffixes are set before the runs are made.
  int prefixFrom = 0, suffixFrom = m;
  // Both ends of the replaced block must lie within what the parent made, as entries outside that
  // range are unset or stale.
  if (perDepth_ && from != nullptr && d > 0 && made(d - 1) &&
      from->position <= lastPrefix_[static_cast<std::size_t>(d - 1)] &&
      from->position + 2 * from->half >= firstSuffix_[static_cast<std::size_t>(d - 1)]) {
    const int p = from->position, k = from->half;
    const std::uint64_t *const *parentPrefix = prefix_.data() + at(d - 1, 0);
    const std::uint64_t *const *parentSuffix = suffix_.data() + at(d - 1, 0);
    prefixFrom = std::min(p, lastPrefix);
    std::copy(parentPrefix, parentPrefix + prefixFrom + 1, prefix);
    suffixFrom = std::max(p + k, firstSuffix);
    // Suffix q here is the parent's q + k: with m = 8, p = 3, k = 2, suffixes 5..8 are the
    // parent's 7..10.
    std::copy(parentSuffix + suffixFrom + k, parentSuffix + m + k + 1, suffix + suffixFrom);
  } else {
    prefix[0] = none_.data();
    suffix[m] = none_.data();
  }
  int used = 0;
  makeRun(nodes, prefixFrom, lastPrefix - prefixFrom, 1, prefix[prefixFrom],
          prefix + prefixFrom + 1, d, used);
  makeRun(nodes, suffixFrom - 1, suffixFrom - firstSuffix, -1, suffix[suffixFrom],
          suffix + suffixFrom - 1, d, used);
  lastPrefix_[static_cast<std::size_t>(d)] = lastPrefix;
  firstSuffix_[static_cast<std::size_t>(d)] = firstSuffix;
  made_[static_cast<std::size_t>(d)] = 1;
}

}  // namespace brenvik::exact

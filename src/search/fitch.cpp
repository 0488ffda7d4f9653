#include "search/fitch.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace brenvik {

namespace {

// Bit masks of the four planes (A, C, T, G) that a character sets.
unsigned baseMask(char c) {
  switch (c) {
    case 'A': return 1u;
    case 'C': return 2u;
    case 'T': return 4u;
    case 'G': return 8u;
    case '-': return 15u;
    default: return 0u;
  }
}

}  // namespace

bool fitchAvx2Available() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

bool rowsAreScorable(const char *const *rows, int nrows, int ncols) {
  for (int r = 0; r < nrows; ++r) {
    for (int c = 0; c < ncols; ++c) {
      if (baseMask(rows[r][c]) == 0) return false;
    }
  }
  return true;
}

FitchScorer::FitchScorer(const char *const *rows, int nrows, int ncols, FitchPath path)
    : nrows_(nrows) {
  assert(nrows >= 1 && ncols >= 0);
  const int words = (ncols + 63) / 64;
  blocks_ = (words + 3) / 4;
  if (blocks_ == 0) blocks_ = 1;  // keeps the kernel's loops uniform
  wordsPerSlot_ = 4 * blocks_ * 4;
  const int slots = 2 * nrows - 1;
  const std::size_t total = static_cast<std::size_t>(slots) * wordsPerSlot_ + 4;
  storage_ = std::make_unique<std::uint64_t[]>(total);
  // 32-byte alignment for the vector loads.
  auto addr = reinterpret_cast<std::uintptr_t>(storage_.get());
  planes_ = storage_.get() + ((32 - (addr & 31)) & 31) / 8;

  // Leaf planes: padding columns set in every plane, like a gap.
  const int planeWords = blocks_ * 4;
  const int M = nrows - 1;
  for (int p = 0; p < nrows; ++p) {
    std::uint64_t *leaf = planes_ + static_cast<std::size_t>(M + p) * wordsPerSlot_;
    for (int k = 0; k < wordsPerSlot_; ++k) leaf[k] = ~0ULL;
    for (int c = 0; c < ncols; ++c) {
      const unsigned mask = baseMask(rows[p][c]);
      const std::uint64_t bit = 1ULL << (c % 64);
      for (int b = 0; b < 4; ++b) {
        if ((mask & (1u << b)) == 0) leaf[b * planeWords + c / 64] &= ~bit;
      }
    }
  }

  if (path == FitchPath::Automatic) path = fitchAvx2Available() ? FitchPath::Avx2 : FitchPath::Portable;
  if (path == FitchPath::Avx2 && !fitchAvx2Available()) path = FitchPath::Portable;
  path_ = path;
  kernel_ = path == FitchPath::Avx2 ? kernels::fitchAvx2 : kernels::fitchPortable;
  steps_.resize(static_cast<std::size_t>(nrows));
  stack_.resize(static_cast<std::size_t>(2 * slots + 2));
}

int FitchScorer::score(const tree *t) {
  // Any pre-order lists every node before its descendants; run in reverse, it
  // computes every node after its two children.
  int top = 0;
  int nsteps = 0;
  const int *pairs = t->children[0];  // allocTree keeps the pairs in one block
  stack_[top++] = 0;
  while (top > 0) {
    const int v = stack_[--top];
    const int *pair = pairs + 2 * v;
    if (pair[0] == -1) continue;
    steps_[nsteps++] = FitchStep{static_cast<std::uint32_t>(v * wordsPerSlot_),
                                 static_cast<std::uint32_t>(pair[0] * wordsPerSlot_),
                                 static_cast<std::uint32_t>(pair[1] * wordsPerSlot_)};
    stack_[top++] = pair[0];
    stack_[top++] = pair[1];
  }
  for (int a = 0, b = nsteps - 1; a < b; ++a, --b) std::swap(steps_[a], steps_[b]);
  return kernel_(steps_.data(), nsteps, planes_, blocks_);
}

}  // namespace brenvik

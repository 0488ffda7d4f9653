/*
 * Turns alignment rows into bit planes once, then scores many trees against them. The constructor
 * fills the leaf slots, which scoring only reads; each score overwrites the internal slots, so no
 * clearing is needed between trees. score() finds a pre-order itself and hands it to
 * scorePreorder(), which turns it into steps for the chosen kernel. Both write the object's own
 * buffers, so one scorer cannot serve two threads at once.
 */
#include "tree/search/fitch.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "rules/alphabet.h"

namespace brenvik {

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
      if (!isScoredCharacter(rows[r][c])) return false;
    }
  }
  return true;
}

FitchScorer::FitchScorer(const char *const *rows, int nrows, int ncols, FitchPath path)
    : nrows_(nrows) {
  assert(nrows >= 1 && ncols >= 0);
  const int words = (ncols + 63) / 64;
  // Rounds up twice: 300 columns need 5 words, hence 2 blocks and 32 words per slot.
  blocks_ = (words + 3) / 4;
  if (blocks_ == 0) blocks_ = 1;  // keeps the kernel's loops uniform
  wordsPerSlot_ = 4 * blocks_ * 4;
  const int slots = 2 * nrows - 1;
  const std::size_t total = static_cast<std::size_t>(slots) * wordsPerSlot_ + 4;
  storage_ = std::make_unique<std::uint64_t[]>(total);
  // 32-byte alignment for the vector loads.
  auto addr = reinterpret_cast<std::uintptr_t>(storage_.get());
  // Skips 0 to 3 words, which the 4 extra words allocated above cover; an address 16 past a
  // boundary moves on by 2.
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
        // Bits start set, so only excluded bases are cleared: column 70 is bit 6 of word 1.
        if ((mask & (1u << b)) == 0) leaf[b * planeWords + c / 64] &= ~bit;
      }
    }
  }

  if (path == FitchPath::Automatic || path == FitchPath::Avx512)
    path = fitchAvx2Available() ? FitchPath::Avx2 : FitchPath::Portable;
  // An explicit AVX2 request also falls back, since its instructions would fault on a processor
  // without them.
  if (path == FitchPath::Avx2 && !fitchAvx2Available()) path = FitchPath::Portable;
  path_ = path;
  kernel_ = path == FitchPath::Avx2 ? kernels::fitchAvx2 : kernels::fitchPortable;
  steps_.resize(static_cast<std::size_t>(nrows));
  order_.resize(static_cast<std::size_t>(nrows + 2 * slots + 2));
}

int FitchScorer::score(const tree *t) {
  // Internal slots in pre-order: down first children, second children kept.
  const int *pairs = t->children[0];  // allocTree keeps the pairs in one block
  int count = 0;
  int top = 0;
  // The stack shares order_, starting past the nrows entries reserved for the pre-order.
  int *stack = order_.data() + nrows_;
  int v = 0;
  for (;;) {
    if (pairs[2 * v] != -1) {
      order_[static_cast<std::size_t>(count++)] = v;
      stack[top++] = pairs[2 * v + 1];
      v = pairs[2 * v];
      continue;
    }
    if (top == 0) break;
    v = stack[--top];
  }
  return scorePreorder(t, order_.data(), count);
}

int FitchScorer::scorePreorder(const tree *t, const int *preorder, int count) {
  // Run in reverse, a pre-order computes every node after its two children.
  const int *pairs = t->children[0];
  const auto w = static_cast<std::uint32_t>(wordsPerSlot_);
  for (int k = 0; k < count; ++k) {
    const int v = preorder[count - 1 - k];
    // Slot numbers become word offsets here, so the kernel needs no tree.
    steps_[static_cast<std::size_t>(k)] =
        FitchStep{static_cast<std::uint32_t>(v) * w, static_cast<std::uint32_t>(pairs[2 * v]) * w,
                  static_cast<std::uint32_t>(pairs[2 * v + 1]) * w};
  }
  return kernel_(steps_.data(), count, planes_, blocks_);
}

}  // namespace brenvik

// Bit-parallel Fitch scoring of complete trees.
//
// Each row of the alignment is held as four bit-planes, one per base in the
// order A, C, T, G: bit c of plane b is set when column c may carry base b.
// A base sets its own plane, a gap sets all four (it matches every base), and
// the padding columns after the last one are set like gaps, so they never
// score. 64 columns go in one machine word; the kernel works on blocks of four
// words (256 columns), with AVX2 when the processor has it and a portable
// path otherwise, chosen at run time.
#ifndef BRENVIK_TREE_SEARCH_FITCH_H
#define BRENVIK_TREE_SEARCH_FITCH_H

#include <cstdint>
#include <memory>
#include <vector>

#include "rules/alphabet.h"
#include "tree/tree.h"

namespace brenvik {

// One Fitch step: the state sets of node `dst` from those of its children.
// Offsets are in words into the plane buffer.
struct FitchStep {
  std::uint32_t dst;
  std::uint32_t left;
  std::uint32_t right;
};

// Signature of a kernel: runs the steps in order over `blocks` blocks of four
// words per plane and returns the number of state changes they imply.
using FitchKernel = int (*)(const FitchStep *steps, int nsteps, std::uint64_t *planes, int blocks);

// Avx512: the engines' kernels (engines/planes/kernels.h) compiled for
// AVX-512 where the processor has it (F, VL and VPOPCNTDQ); this module's
// kernel has no such variant and takes AVX2 for it. Automatic: the widest
// the processor has.
enum class FitchPath { Automatic, Portable, Avx2, Avx512 };

// True when this processor can run the AVX2 path.
bool fitchAvx2Available();

class FitchScorer {
 public:
  // rows: nrows strings of at least ncols characters, each one of A C G T -.
  // Slots follow the tree record of capacity nrows: the leaf at position p,
  // in slot nrows-1+p, is row p.
  FitchScorer(const char *const *rows, int nrows, int ncols, FitchPath path = FitchPath::Automatic);

  // The parsimony score of a complete tree of capacity nrows. Allocates
  // nothing.
  int score(const tree *t);

  // The same, given the slots of t's internal nodes in pre-order (any order
  // that lists a node before its descendants), as the label vector's walk
  // leaves them.
  int scorePreorder(const tree *t, const int *preorder, int count);

  FitchPath path() const { return path_; }

 private:
  int nrows_;
  int blocks_;        // blocks of four words per plane
  int wordsPerSlot_;  // 4 planes x blocks x 4 words
  FitchPath path_;
  FitchKernel kernel_;
  std::uint64_t *planes_;  // all slots, 32-byte aligned
  std::unique_ptr<std::uint64_t[]> storage_;
  std::vector<FitchStep> steps_;
  std::vector<int> order_;
};

// True when every row holds only A, C, G, T or - in its first ncols columns.
bool rowsAreScorable(const char *const *rows, int nrows, int ncols);

namespace kernels {
int fitchPortable(const FitchStep *steps, int nsteps, std::uint64_t *planes, int blocks);
int fitchAvx2(const FitchStep *steps, int nsteps, std::uint64_t *planes, int blocks);
}  // namespace kernels

}  // namespace brenvik

#endif

// The problem of one exact search, as every part of it reads it: the settings
// checked, the alignment packed.
#ifndef BRENVIK_ENGINES_EXACT_PROBLEM_H
#define BRENVIK_ENGINES_EXACT_PROBLEM_H

#include "engines/exact/exact.h"
#include "engines/planes/packed_alignment.h"

namespace brenvik::exact {

// Throws std::invalid_argument naming the first setting out of range, or the
// row and column (counted from 1) of the first character other than
// A C G T -.
void checkSettings(const ExactSettings &s);

// Lays the columns out in partner pairs (bits 2t and 2t+1 of each word) for
// the pair term of the bound (worker.cpp): greedily, the two columns to which
// the term gives the most over the leaves first, ties broken by how widely
// their conflict is seen (the most rows behind the least seen of four
// combinations); columns in no conflict are paired in their order. Scores do not depend on the
// order of columns. Returns the number of pairs in conflict over the leaves: they come first.
int pairColumns(planes::PackedAlignment &packed);

// What every thread of one search reads: the packed alignment and the
// choices of the settings. Built from checked settings.
struct Problem : planes::PackedAlignment {
  bool prune;          // branch and bound (ExactMode::Prune), else every tree scored
  int keepWithin;      // the margin of kept trees above the best
  long long maxTrees;  // the cap of each list of trees kept (0: none)
  // The blocks that the pair term reads: those of the pairs in conflict over
  // the leaves. Other pairs seldom come into conflict higher up, and a sum
  // over fewer pairs is still a bound; alignments without conflicts (copies
  // alike) skip the term's cost.
  int pairBlocks = 0;

  explicit Problem(const ExactSettings &s)
      : PackedAlignment(s.rows, s.nrows, s.ncols, s.path),
        prune(s.mode == ExactMode::Prune),
        keepWithin(s.keepWithin),
        maxTrees(s.maxTrees) {
    if (prune) pairBlocks = (2 * pairColumns(*this) + 255) / 256;  // only pruning reads the bound
  }
};

}  // namespace brenvik::exact

#endif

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

// What every thread of one search reads: the packed alignment and the
// choices of the settings. Built from checked settings.
struct Problem : planes::PackedAlignment {
  bool prune;          // branch and bound (ExactMode::Prune), else every tree scored
  int keepWithin;      // the margin of kept trees above the best
  long long maxTrees;  // the cap of each list of trees kept (0: none)

  explicit Problem(const ExactSettings &s)
      : PackedAlignment(s.rows, s.nrows, s.ncols, s.path),
        prune(s.mode == ExactMode::Prune),
        keepWithin(s.keepWithin),
        maxTrees(s.maxTrees) {}
};

}  // namespace brenvik::exact

#endif

// The alignment as the engines search it: the columns that tell trees apart,
// each row's state sets over them packed into bit planes (kernels.h), and the
// kernels of this processor. Built once per search and read by every thread.
#ifndef BRENVIK_ENGINES_PLANES_PACKED_ALIGNMENT_H
#define BRENVIK_ENGINES_PLANES_PACKED_ALIGNMENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/planes/kernels.h"
#include "tree/search/fitch.h"

namespace brenvik::planes {

// 32-byte aligned words, zeroed.
class AlignedWords {
 public:
  explicit AlignedWords(std::size_t words);
  std::uint64_t *data() const { return data_; }

 private:
  std::unique_ptr<std::uint64_t[]> storage_;
  std::uint64_t *data_;
};

// The first character in the rows' first ncols columns that is not one of
// A C G T -, as "row R, column C: 'X' is not one of A C G T -" (counted from
// 1; a character that does not print is named by its byte value), or an
// empty string when every one is scored.
std::string unscoredCharacter(const char *const *rows, int nrows, int ncols);

// The columns that tell trees apart. A column where one base is in every
// row's set costs nothing in any tree (every Fitch set then holds that base).
// A column of bases only (no gap) where at most one base occurs more than
// once costs its number of bases minus one in every tree. Neither changes
// which trees are best: they are left out of the search and the second kind
// is counted in `constant`.
struct InformativeColumns {
  std::vector<int> columns;
  int constant = 0;
};
InformativeColumns informativeColumns(const char *const *rows, int nrows, int ncols);

// Throws std::invalid_argument when the alignment is not one that `search`
// (its name in the message: "the exact search") serves: minRows to
// kMaxAlignmentRows rows, 0 to kMaxColumns columns, rows given.
void checkShape(const char *search, const char *const *rows, int nrows, int minRows, int ncols);

// Throws std::invalid_argument naming the first character of the rows (row
// and column counted from 1) that is none of A C G T -.
void checkScorableRows(const char *const *rows, int nrows, int ncols);

// The leaves' state sets over the informative columns. Scores computed over
// the planes leave out `constant`; every score that leaves an engine has it.
struct PackedAlignment {
  int n;  // rows
  InformativeColumns kept;
  int constant;   // kept.constant
  int blocks;     // blocks of 256 columns (at least 1)
  int nodeWords;  // words of one node's sets: blocks * kBlockWords
  const KernelTable *kernels;
  AlignedWords leaves;  // n nodes of nodeWords words, row after row

  // Rows of A C G T - only (the caller has checked them); `path` chooses the
  // kernels (Automatic: AVX2 where the processor has it).
  PackedAlignment(const char *const *rows, int nrows, int ncols, FitchPath path);

  const std::uint64_t *leaf(int row) const {
    return leaves.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(nodeWords);
  }
};

// The rows as the searches take them: a pointer to each row's characters.
// The pointers live as long as `rows` is neither changed nor destroyed.
inline std::vector<const char *> rowPointers(const std::vector<std::string> &rows) {
  std::vector<const char *> out;
  out.reserve(rows.size());
  for (const std::string &row : rows) out.push_back(row.c_str());
  return out;
}

}  // namespace brenvik::planes

#endif

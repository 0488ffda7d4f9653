/*
 * Turns rows of characters into bit planes for the kernels. Shape and character checks come first,
 * because the packing reads the rows without checking them. The constructor then drops the columns
 * that cannot rank trees, keeps their fixed cost apart, and packs the rest row by row into one
 * aligned buffer, next to the kernel table chosen for this processor.
 */
#include "engines/planes/packed_alignment.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "rules/limits.h"

namespace brenvik::planes {

AlignedWords::AlignedWords(std::size_t words)
    : storage_(std::make_unique<std::uint64_t[]>(words + 4)) {
  // Four spare words leave room to move the start up to the next 32-byte boundary: an address 16
  // past one moves by 16 bytes, or 2 words, and one already on it by none.
  auto addr = reinterpret_cast<std::uintptr_t>(storage_.get());
  data_ = storage_.get() + ((32 - (addr & 31)) & 31) / 8;
}

std::string unscoredCharacter(const char *const *rows, int nrows, int ncols) {
  for (int r = 0; r < nrows; ++r) {
    for (int c = 0; c < ncols; ++c) {
      const char ch = rows[r][c];
      if (isScoredCharacter(ch)) continue;
      // std::isprint is undefined for negative values, which a plain char may hold, hence the
      // unsigned byte.
      const auto byte = static_cast<unsigned char>(ch);
      const std::string shown =
          std::isprint(byte) != 0 ? std::string{'\'', ch, '\''} : "byte " + std::to_string(byte);
      return "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ": " + shown +
             " is not one of " + kScoredCharactersText;
    }
  }
  return {};
}

InformativeColumns informativeColumns(const char *const *rows, int nrows, int ncols) {
  InformativeColumns out;
  for (int c = 0; c < ncols; ++c) {
    // Starts with all four bases and keeps those that every row may carry; a gap's mask is 15 and
    // removes none.
    unsigned common = 15u;
    int counts[16] = {};
    for (int r = 0; r < nrows; ++r) {
      const unsigned mask = baseMask(rows[r][c]);
      common &= mask;
      ++counts[mask];
    }
    if (common != 0) continue;
    // With a gap in the column the count of bases no longer settles the cost, so the column is
    // kept.
    if (counts[15] == 0) {
      int distinct = 0, repeated = 0;
      for (const unsigned b : {1u, 2u, 4u, 8u}) {
        distinct += counts[b] > 0 ? 1 : 0;
        repeated += counts[b] > 1 ? 1 : 0;
      }
      // Bases A, A, A, C, G give distinct 3 and repeated 1, so 2 is added to the constant; A, A,
      // C, C gives repeated 2 and is kept.
      if (repeated <= 1) {
        out.constant += distinct - 1;
        continue;
      }
    }
    out.columns.push_back(c);
  }
  return out;
}

namespace {

std::string shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  std::string out;
  if (std::isprint(u) != 0) {
    out.push_back('\'');
    out.push_back(c);
    out.push_back('\'');
  } else {
    out = "byte " + std::to_string(u);
  }
  return out;
}

// The kernels asked for, or the widest below them that this processor has.
const KernelTable *kernelsFor(FitchPath path) {
  // An AVX-512 request falls through to AVX2 and then to portable, while an AVX2 request never
  // yields AVX-512.
  if ((path == FitchPath::Automatic || path == FitchPath::Avx512) && avx512KernelsAvailable())
    return &avx512Kernels();
  if (path != FitchPath::Portable && fitchAvx2Available()) return &avx2Kernels();
  return &portableKernels();
}

}  // namespace

void checkShape(const char *search, const char *const *rows, int nrows, int minRows, int ncols) {
  if (nrows < minRows || nrows > kMaxAlignmentRows) {
    throw std::invalid_argument(
        std::string(search) + " serves alignments of " + std::to_string(minRows) + " to " +
        std::to_string(kMaxAlignmentRows) + " rows, not " + std::to_string(nrows));
  }
  if (ncols < 0 || ncols > kMaxColumns) {
    throw std::invalid_argument(std::string(search) + " serves 0 to " +
                                std::to_string(kMaxColumns) + " columns, not " +
                                std::to_string(ncols));
  }
  if (rows == nullptr) throw std::invalid_argument("no rows given");
}

void checkScorableRows(const char *const *rows, int nrows, int ncols) {
  for (int r = 0; r < nrows; ++r) {
    for (int c = 0; c < ncols; ++c) {
      if (baseMask(rows[r][c]) == 0) {
        throw std::invalid_argument("row " + std::to_string(r + 1) + ", column " +
                                    std::to_string(c + 1) + ": " + shown(rows[r][c]) +
                                    " is not one of " + kScoredCharactersText);
      }
    }
  }
}

// Members initialise in declaration order, and each size here needs the one before it. Blocks
// round up, so 256 kept columns take 1 and 257 take 2; with none kept, one block of padding
// remains.
PackedAlignment::PackedAlignment(const char *const *rows, int nrows, int ncols, FitchPath path)
    : n(nrows),
      kept(informativeColumns(rows, nrows, ncols)),
      constant(kept.constant),
      blocks(std::max(1, (static_cast<int>(kept.columns.size()) + 255) / 256)),
      nodeWords(blocks * kBlockWords),
      kernels(kernelsFor(path)),
      leaves(static_cast<std::size_t>(n) * static_cast<std::size_t>(nodeWords)) {
  // Every bit set first: padding columns stay set like gaps.
  std::uint64_t *w = leaves.data();
  std::fill(w, w + static_cast<std::size_t>(n) * nodeWords, ~0ULL);
  for (int p = 0; p < n; ++p) {
    std::uint64_t *row = w + static_cast<std::size_t>(p) * nodeWords;
    for (std::size_t j = 0; j < kept.columns.size(); ++j) {
      const unsigned mask = baseMask(rows[p][kept.columns[j]]);
      const std::uint64_t bit = 1ULL << (j % 64);
      // Kept column 330 falls in block 1, word 16 + 1 = 17, bit 10; its plane for base b lies 4 *
      // b words further on.
      const std::size_t word = (j / 256) * kBlockWords + (j % 256) / 64;
      for (int b = 0; b < 4; ++b) {
        if ((mask & (1u << b)) == 0) row[word + 4 * static_cast<std::size_t>(b)] &= ~bit;
      }
    }
  }
}

}  // namespace brenvik::planes

/*
 * Draws one list of column indices per replicate and copies every row through it, so the columns
 * of a replicate stay whole. The arguments are checked before anything is drawn, and a count of
 * zero gives an empty list.
 */
#include "driver/alignment_input/bootstrap.h"

#include <limits>
#include <stdexcept>

#include "driver/alignment_input/bootstrap_random.h"

namespace brenvik::driver {

std::vector<Replicate> makeBootstrapReplicates(const Alignment &alignment, int count,
                                               std::uint64_t seed) {
  if (count < 0) throw std::invalid_argument("a negative number of bootstrap replicates");
  if (alignment.rows.empty() || alignment.rows[0].empty()) {
    throw std::invalid_argument("bootstrap replicates of an alignment without columns");
  }
  const std::size_t ncols = alignment.rows[0].size();
  // Equal lengths keep every drawn index inside every row.
  for (const auto &row : alignment.rows) {
    if (row.size() != ncols)
      throw std::invalid_argument("bootstrap replicates of rows of unequal lengths");
  }
  // The generator is given the number of columns as 32 bits, and the cast below would cut a larger
  // one.
  if (ncols > std::numeric_limits<std::uint32_t>::max())
    throw std::invalid_argument("too many columns");
  std::vector<Replicate> replicates(static_cast<std::size_t>(count));
  std::vector<std::uint32_t> columns(ncols);
  for (int i = 0; i < count; ++i) {
    Xoshiro256StarStar gen = bootstrapGenerator(seed, static_cast<std::uint64_t>(i));
    for (auto &c : columns) c = gen.below(static_cast<std::uint32_t>(ncols));
    Replicate &rep = replicates[static_cast<std::size_t>(i)];
    rep.index = i;
    rep.rows.reserve(alignment.rows.size());
    for (const auto &row : alignment.rows) {
      std::string out(ncols, '-');
      // Drawn columns 2, 0, 2 turn the row ACG into GAG.
      for (std::size_t c = 0; c < ncols; ++c) out[c] = row[columns[c]];
      rep.rows.push_back(std::move(out));
    }
  }
  return replicates;
}

}  // namespace brenvik::driver

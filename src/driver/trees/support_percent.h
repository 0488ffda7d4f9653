// A support in percent, as every output of a run writes it: one exact value,
// rounded half up once for each file.
//
// A support is an exact fraction of the replicates (split_shares.h); its
// percent p is kept as floor(p * 10^10). That is enough for every rounding
// the outputs make: p rounded half up to d <= 9 decimals is
// floor((p * 10^10 + 5 * 10^(9-d)) / 10^(10-d)), and since 5 * 10^(9-d) is a
// whole number, floor(p * 10^10) may stand for p * 10^10 in it. So each file
// rounds the exact value, never a rounding of it, and no file can disagree
// with another (99.5 is 100 beside a node, 99.5 in support.tsv, 99.5 in
// summary.json).
#ifndef BRENVIK_DRIVER_TREES_SUPPORT_PERCENT_H
#define BRENVIK_DRIVER_TREES_SUPPORT_PERCENT_H

#include <gmpxx.h>

#include <cstdint>
#include <string>

namespace brenvik::driver {

class SupportPercent {
 public:
  SupportPercent() = default;  // 0 percent

  // The percent of `share`, a fraction from 0 to 1 (std::invalid_argument
  // outside).
  explicit SupportPercent(const mpq_class &share);

  // p rounded half up to `decimals` (0 to 9) decimals, counted in units of
  // 10^-decimals: 995 for 99.5 at one decimal, 100 for 99.5 at none.
  std::int64_t rounded(int decimals) const;

  // p rounded half up to `decimals` (0 to 9) decimals, written with exactly
  // that many: "99.5" (1), "100" (0), "100.0" (1).
  std::string fixed(int decimals) const;

  // p rounded half up to 9 decimals, its trailing zeros dropped and a bare
  // point with them: "100", "99.5", "66.666666667". What summary.json holds.
  std::string decimal() const;

  // The double nearest p at 10^-10: only for what is drawn to a scale (the
  // report's bars), never for a figure that is written.
  double approximate() const;

  bool operator==(const SupportPercent &) const = default;

 private:
  std::int64_t scaled_ = 0;  // floor(p * 10^10): 0 to 10^12
};

// A support as written beside a node (Newick labels, the pictures, the tree
// on the terminal): the whole percent, rounded half up ("87", "100").
std::string supportLabel(SupportPercent support);

}  // namespace brenvik::driver

#endif

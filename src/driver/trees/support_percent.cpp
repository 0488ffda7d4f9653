/*
 * Keeps a percent as one floored 64-bit integer and derives every text and number from it. The
 * written forms all pass through rounded, so they share one rounding rule; approximate alone
 * divides in floating point.
 */
#include "driver/trees/support_percent.h"

#include <stdexcept>

namespace brenvik::driver {

namespace {

constexpr int kKeptDecimals = 10;  // scaled_ is p * 10^10, floored

std::int64_t powerOfTen(int exponent) {
  std::int64_t p = 1;
  for (int k = 0; k < exponent; ++k) p *= 10;
  return p;
}

void requireDecimals(int decimals) {
  // At 10 decimals the unit in rounded would be 1 and its half 0, leaving nothing to round.
  if (decimals < 0 || decimals >= kKeptDecimals) {
    throw std::invalid_argument("a support is written with 0 to 9 decimals, not " +
                                std::to_string(decimals));
  }
}

}  // namespace

SupportPercent::SupportPercent(const mpq_class &share) {
  mpq_class s = share;
  s.canonicalize();  // GMP compares fractions in lowest terms only
  if (s < 0 || s > 1) {
    throw std::invalid_argument("a support of " + s.get_str() + " is not a share from 0 to 1");
  }
  // floor(s * 100 * 10^10): mpz division truncates, which is the floor of a
  // number that is not negative.
  const mpz_class scaled = s.get_num() * powerOfTen(2 + kKeptDecimals) / s.get_den();
  scaled_ = scaled.get_si();
}

std::int64_t SupportPercent::rounded(int decimals) const {
  requireDecimals(decimals);
  const std::int64_t unit = powerOfTen(kKeptDecimals - decimals);
  // 99.5 at no decimals: (995000000000 + 5000000000) / 10000000000 = 100.
  return (scaled_ + unit / 2) / unit;
}

std::string SupportPercent::fixed(int decimals) const {
  const std::int64_t units = rounded(decimals);
  const std::int64_t one = powerOfTen(decimals);
  std::string text = std::to_string(units / one);
  if (decimals == 0) return text;
  // The added 1 keeps leading zeros: 5.05 at two decimals is 505 units, 505 % 100 = 5, and 105
  // without its first digit gives "05".
  const std::string fraction = std::to_string(one + units % one);  // "1" and the digits
  return text + "." + fraction.substr(1);
}

std::string SupportPercent::decimal() const {
  std::string text = fixed(kKeptDecimals - 1);
  // The text has a point here, so the zeros of a whole part such as "100" are out of reach.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

double SupportPercent::approximate() const {
  return static_cast<double>(scaled_) / static_cast<double>(powerOfTen(kKeptDecimals));
}

std::string supportLabel(SupportPercent support) { return support.fixed(0); }

}  // namespace brenvik::driver

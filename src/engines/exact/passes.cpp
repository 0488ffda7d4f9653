#include "engines/exact/passes.h"

#include <algorithm>
#include <cmath>

namespace brenvik {

namespace {

constexpr double kPassGrowth = 4.0;
constexpr double kFinalOverPass = 256.0;
constexpr double kTimeUsed = 0.8;        // of the time left, what the last pass is given
constexpr long long kMeasurable = 1000;  // the fewest partial histories of a pass that measures

}  // namespace

PassSchedule::PassSchedule(int floor, int best, int keepWithin, Clock::time_point deadline)
    : best_(best),
      keepWithin_(keepWithin),
      deadline_(deadline),
      step_(std::max(1, (best - floor) / 32)),
      limit_(std::max(floor - 1 + step_, keepWithin)) {}

void PassSchedule::passEnded(long long own, double seconds, bool stopAsked) {
  const bool timed = deadline_ != Clock::time_point::max();
  const std::chrono::duration<double> left = deadline_ - Clock::now();
  const bool measured = lastOwn_ > 0 && own >= kMeasurable && own > 2 * lastOwn_;
  if (measured) {
    const double growth = std::log(static_cast<double>(own) / static_cast<double>(lastOwn_)) /
                          static_cast<double>(limit_ - lastLimit_);
    const double ahead = std::exp(growth * (best_ + keepWithin_ - limit_));
    const bool inTime = !timed || left.count() > seconds * ahead;
    // Asked to stop, the next pass gives the bound and a checkpoint of passes.
    if (ahead <= kFinalOverPass && inTime && !stopAsked) {
      final_ = true;
      return;
    }
    double next = std::clamp(std::log(kPassGrowth) / growth, 1.0, 2.0 * step_);
    // With a deadline, no longer than a pass that ends in time: one cut short
    // proves nothing.
    if (timed) {
      // How many times this pass's time the next may take; at least once
      // (a step of 1), also when the time is out or the pass took none.
      double room = seconds > 0 ? kTimeUsed * left.count() / seconds : 1.0;
      if (!(room > 1.0)) room = 1.0;
      next = std::clamp(std::log(room) / growth, 1.0, next);
    }
    step_ = static_cast<int>(next);
  } else {
    step_ = std::max(1, std::min(2 * step_, (best_ - limit_) / 2));
  }
  lastLimit_ = limit_;
  lastOwn_ = own;
  limit_ += step_;
}

}  // namespace brenvik

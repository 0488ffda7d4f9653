#include "engines/exact/coordination.h"

#include <utility>

namespace brenvik::exact {

void lowerTo(std::atomic<int> &bound, int score) {
  int seen = bound.load(std::memory_order_relaxed);
  while (score < seen && !bound.compare_exchange_weak(seen, score, std::memory_order_relaxed)) {
  }
}

Coordination::Coordination(const ExactSettings &settings, std::vector<ExactUnit> units)
    : settings_(settings),
      queue_(std::make_move_iterator(units.begin()), std::make_move_iterator(units.end())) {}

std::optional<ExactUnit> Coordination::takeUnit() {
  std::unique_lock<std::mutex> lock(queueLock_);
  while (queue_.empty() && busy_ > 0) {
    ++hungry_;
    queueChanged_.wait(lock);
    --hungry_;
  }
  if (queue_.empty()) return std::nullopt;
  ExactUnit unit = std::move(queue_.front());
  queue_.pop_front();
  ++busy_;
  return unit;
}

void Coordination::unitDone() {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    --busy_;
  }
  queueChanged_.notify_all();
}

void Coordination::handOver(std::vector<ExactUnit> units) {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
      queue_.push_front(std::move(*unit));
      ++handedOver_;
    }
  }
  queueChanged_.notify_all();
}

long long Coordination::handedOver() const {
  std::lock_guard<std::mutex> lock(queueLock_);
  return handedOver_;
}

void Coordination::maybeReport() {
  if (!settings_.progress) return;
  std::unique_lock<std::mutex> lock(reporting_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastReport_ < std::chrono::milliseconds(200)) return;
  lastReport_ = now;
  const int best = bestFound_.load(std::memory_order_relaxed);
  settings_.progress(explored_.load(std::memory_order_relaxed), best >= kNoBound ? -1 : best);
}

}  // namespace brenvik::exact

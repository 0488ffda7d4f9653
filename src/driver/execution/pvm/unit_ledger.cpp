/*
 * Moves units between a queue of waiting ones and the lists of what each worker holds, until each
 * is answered. A unit enters the queue when added, leaves it by take, and returns by lose when its
 * last holder goes without an answer. Each unit counts its holders, and that count must match the
 * lists, since it decides whether a lost unit waits again. Times are only stored and compared with
 * what the caller passes in; no clock is read here.
 */
#include "driver/execution/pvm/unit_ledger.h"

#include <algorithm>
#include <stdexcept>

namespace brenvik::driver {

std::size_t UnitLedger::add(std::size_t count) {
  const std::size_t first = units_.size();
  units_.resize(first + count);
  for (std::size_t u = first; u < units_.size(); ++u) waiting_.push_back(u);
  return first;
}

std::size_t UnitLedger::take(int worker, Clock::time_point deadline) {
  if (waiting_.empty()) throw std::logic_error("no unit waits");
  const std::size_t unit = waiting_.front();
  waiting_.pop_front();
  ++units_[unit].holders;
  held_[worker].push_back({unit, deadline});
  return unit;
}

void UnitLedger::share(std::size_t unit, int worker, Clock::time_point deadline) {
  if (units_.at(unit).answered || holds(worker, unit))
    throw std::logic_error("a unit is shared only when unanswered, with a worker new to it");
  ++units_[unit].holders;
  held_[worker].push_back({unit, deadline});
}

bool UnitLedger::answer(std::size_t unit, int worker) {
  if (unit >= units_.size()) return false;
  // Comes before the test for an earlier answer, so that a late answer also takes the unit off
  // this worker's list.
  release(worker, unit);
  Unit &u = units_[unit];
  if (u.answered) return false;
  u.answered = true;
  ++answered_;
  // A unit that went back to the queue and is answered after all (a worker
  // given up for lost that answered anyway) waits no more.
  if (u.holders == 0) {
    auto it = std::find(waiting_.begin(), waiting_.end(), unit);
    if (it != waiting_.end()) waiting_.erase(it);
  }
  return true;
}

void UnitLedger::release(int worker, std::size_t unit) {
  auto it = held_.find(worker);
  if (it == held_.end()) return;
  std::vector<Holding> &h = it->second;
  auto at = std::find_if(h.begin(), h.end(), [&](const Holding &x) { return x.unit == unit; });
  if (at == h.end()) return;
  h.erase(at);
  --units_[unit].holders;
  // No empty list stays in the map: renew takes the front of a list without testing it.
  if (h.empty()) held_.erase(it);
}

void UnitLedger::renew(int worker, Clock::time_point deadline) {
  auto it = held_.find(worker);
  if (it != held_.end()) it->second.front().deadline = deadline;
}

std::vector<std::size_t> UnitLedger::held(int worker) const {
  std::vector<std::size_t> out;
  auto it = held_.find(worker);
  if (it == held_.end()) return out;
  for (const Holding &h : it->second) out.push_back(h.unit);
  return out;
}

std::size_t UnitLedger::load(int worker) const {
  auto it = held_.find(worker);
  return it == held_.end() ? 0 : it->second.size();
}

bool UnitLedger::holds(int worker, std::size_t unit) const {
  auto it = held_.find(worker);
  if (it == held_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const Holding &h) { return h.unit == unit; });
}

UnitLedger::Loss UnitLedger::lose(int worker) {
  Loss loss;
  auto it = held_.find(worker);
  if (it == held_.end()) return loss;
  std::vector<std::size_t> back;
  for (const Holding &h : it->second) {
    Unit &u = units_[h.unit];
    --u.holders;
    if (u.answered) continue;
    ++loss.unanswered;
    // Still 0 only until the first unanswered unit is met, so just that one is charged. The cap at
    // 255 keeps the count from wrapping to 0, which would charge the next unit as well.
    if (loss.losses == 0) {
      // The first unanswered one is the one it had begun (or was about to).
      if (u.losses < UINT8_MAX) ++u.losses;
      loss.first = h.unit;
      loss.losses = u.losses;
    }
    if (u.holders == 0) back.push_back(h.unit);
  }
  held_.erase(it);
  loss.requeued = back.size();
  // Inserted as one block to keep the order: units 4 and 5 returned to a queue of 9 give 4, 5, 9.
  waiting_.insert(waiting_.begin(), back.begin(), back.end());
  return loss;
}

std::vector<std::size_t> UnitLedger::expired(Clock::time_point now) const {
  // The latest deadline of every unanswered unit held.
  std::map<std::size_t, Clock::time_point> latest;
  for (const auto &[worker, holdings] : held_) {
    for (const Holding &h : holdings) {
      if (units_[h.unit].answered) continue;
      auto [at, fresh] = latest.emplace(h.unit, h.deadline);
      // One holder still in time is enough to keep a unit from expiring: with deadlines at 10 s
      // and 20 s it is not listed at 15 s, nor at 20 s exactly, but just after.
      if (!fresh) at->second = std::max(at->second, h.deadline);
    }
  }
  std::vector<std::size_t> out;
  for (const auto &[unit, deadline] : latest) {
    if (deadline < now) out.push_back(unit);
  }
  return out;
}

std::size_t UnitLedger::footprint() const {
  std::size_t n = units_.size() + waiting_.size();
  for (const auto &[worker, holdings] : held_) n += holdings.size();
  return n;
}

}  // namespace brenvik::driver

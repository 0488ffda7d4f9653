/*
 * Hands each worker one batch of positions and matches its answers to them purely by order, since
 * an answer brings no position of its own. What a lost worker left unanswered returns to the front
 * of the queue.
 */
#include "driver/execution/pvm/work_ledger.h"

#include <algorithm>
#include <stdexcept>

namespace brenvik::driver {

FarmLedger::FarmLedger(std::size_t count) : losses_(count, 0), answers_(count, false) {
  for (std::size_t i = 0; i < count; ++i) waiting_.push_back(i);
}

const std::vector<std::size_t> &FarmLedger::assign(int worker, std::size_t batch) {
  // The entry stays after the last answer, so a worker must be released or lost before it can be
  // assigned again.
  if (held_.count(worker) != 0) throw std::logic_error("a worker gets one batch in its life");
  Batch &b = held_[worker];
  while (b.positions.size() < batch && !waiting_.empty()) {
    b.positions.push_back(waiting_.front());
    waiting_.pop_front();
  }
  return b.positions;
}

bool FarmLedger::answer(int worker, std::size_t &position) {
  auto it = held_.find(worker);
  if (it == held_.end() || it->second.answered == it->second.positions.size()) return false;
  position = it->second.positions[it->second.answered++];
  if (!answers_[position]) {
    answers_[position] = true;
    ++answered_;
  }
  return true;
}

bool FarmLedger::holds(int worker) const {
  auto it = held_.find(worker);
  return it != held_.end() && it->second.answered < it->second.positions.size();
}

FarmLedger::Loss FarmLedger::lose(int worker) {
  Loss loss;
  auto it = held_.find(worker);
  if (it == held_.end()) return loss;
  const Batch &b = it->second;
  loss.requeued = b.positions.size() - b.answered;
  if (loss.requeued > 0) {
    loss.first = b.positions[b.answered];
    loss.losses = ++losses_[loss.first];
    // Pushed from last to first, so that the batch's order is kept at the front of the queue.
    for (std::size_t k = b.positions.size(); k > b.answered; --k)
      waiting_.push_front(b.positions[k - 1]);
  }
  held_.erase(it);
  return loss;
}

void FarmLedger::release(int worker) { held_.erase(worker); }

int chooseBatch(std::size_t replicates, int workers, int requested) {
  if (requested > 0) return requested;
  const std::size_t w = static_cast<std::size_t>(std::max(workers, 1));
  const std::size_t perWorker = (replicates + w - 1) / w;
  // A quarter of a worker's share, rounded up and held within 1 to 4: 40 replicates over 8 workers
  // are 5 each, which gives batches of 2.
  return static_cast<int>(std::clamp<std::size_t>((perWorker + 3) / 4, 1, 4));
}

}  // namespace brenvik::driver

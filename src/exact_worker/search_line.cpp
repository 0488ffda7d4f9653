/*
 * Runs queued jobs on one background thread and collects what they produce. push() adds to
 * waiting_ and wakes loop(), which calls search() and appends to ended_ until takeEnded() empties
 * it. mutex_ guards both queues and the two plain flags, while stop_ is atomic because it is set
 * and handed out without the lock.
 */
#include "exact_worker/search_line.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "tree/model/failure.h"

namespace brenvik::exact_worker {

SearchLine::SearchLine() : thread_([this] { loop(); }) {}

SearchLine::~SearchLine() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so the change cannot fall between loop()'s check and its sleep, which
    // would lose the wake-up and hang the join.
    closing_ = true;
    waiting_.clear();
  }
  stop_.store(true);
  wake_.notify_all();
  thread_.join();
}

void SearchLine::push(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(job));
  }
  wake_.notify_all();
}

std::vector<SearchLine::Outcome> SearchLine::takeEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(ended_, {});
}

bool SearchLine::idle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Outcomes not yet taken also count as work, so this turns true only after takeEnded() has
  // collected them.
  return !busy_ && waiting_.empty() && ended_.empty();
}

void SearchLine::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    if (closing_) return;
    const Job job = std::move(waiting_.front());
    waiting_.pop_front();
    // Set before unlocking, so idle() cannot see an empty queue while the popped job runs.
    busy_ = true;
    // The search runs unlocked, so push() and takeEnded() need not wait for it.
    lock.unlock();
    Outcome outcome = search(job);
    lock.lock();
    busy_ = false;
    ended_.push_back(std::move(outcome));
  }
}

// Nothing may escape the thread: a failure becomes the unit's outcome, and
// the main thread refuses the unit in words.
SearchLine::Outcome SearchLine::search(const Job &job) {
  // The ids are filled in before the try, so a failed search still names its unit.
  Outcome outcome{job.unitId, job.problemId, {}, {}};
  try {
    outcome.result = job.searcher->search(job.unit, job.bound, job.shared);
  } catch (const FailureRaised &failure) {
    std::string text = failure.text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    outcome.failure = "the tree module failed: " + text;
  } catch (const std::bad_alloc &) {
    outcome.failure = "out of memory";
  } catch (const std::exception &e) {
    outcome.failure = e.what();
  }
  return outcome;
}

}  // namespace brenvik::exact_worker

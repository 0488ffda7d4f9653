// The exact worker's search thread: units searched one at a time, in the order
// they were given, each with its problem's brenvik::UnitSearcher. The worker's main thread, the
// only one that calls PVM, gives units and takes their outcomes while the
// thread searches, so it keeps reading messages (bounds, further units, the
// stop message), and the thread goes on to the next unit at once.
#ifndef BRENVIK_EXACT_WORKER_SEARCH_LINE_H
#define BRENVIK_EXACT_WORKER_SEARCH_LINE_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/exact/exact.h"

namespace brenvik::exact_worker {

class SearchLine {
 public:
  struct Job {
    int unitId = -1;
    int problemId = -1;
    const UnitSearcher *searcher = nullptr;  // the problem's; must outlive the line
    ExactUnit unit;
    int bound = -1;
    std::atomic<int> *shared = nullptr;  // the problem's best score; must outlive the line
  };
  struct Outcome {
    int unitId = -1;
    int problemId = -1;
    UnitResult result;
    std::string failure;  // empty when the search ran to its end
  };

  SearchLine();
  SearchLine(const SearchLine &) = delete;
  SearchLine &operator=(const SearchLine &) = delete;
  // Stops the running search, drops the units still waiting, and joins.
  ~SearchLine();

  void push(Job job);
  // The outcomes of the units ended since the last call, in order.
  std::vector<Outcome> takeEnded();
  // True when no unit waits or runs, so no outcome can come before the next push.
  bool idle() const;
  // Set when the line closes: the stop flag of the searchers its jobs use.
  const std::atomic<bool> *stopFlag() const { return &stop_; }

 private:
  void loop();
  Outcome search(const Job &job);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> waiting_;
  std::vector<Outcome> ended_;
  bool busy_ = false;
  bool closing_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: started when everything it reads exists
};

}  // namespace brenvik::exact_worker

#endif

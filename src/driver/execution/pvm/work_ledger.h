// The bookkeeping of a PVM run, without PVM: which replicates wait, which
// worker holds which batch, which are answered. Handing out work is a pure
// function of the events, tested without a daemon.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_WORK_LEDGER_H
#define BRENVIK_DRIVER_EXECUTION_PVM_WORK_LEDGER_H

#include <cstddef>
#include <deque>
#include <map>
#include <vector>

namespace brenvik::driver {

// The replicates per dataset message for `replicates` replicates over
// `workers` workers, when `requested` is 0; else `requested`.
int chooseBatch(std::size_t replicates, int workers, int requested);

// The bookkeeping of a run, without PVM: which replicates wait, which
// worker holds which, which are answered. Replicates are positions in the
// run's list, 0 .. count-1.
class FarmLedger {
 public:
  explicit FarmLedger(std::size_t count);

  bool done() const { return answered_ == answers_.size(); }
  bool hasWaiting() const { return !waiting_.empty(); }
  std::size_t waiting() const { return waiting_.size(); }

  // Takes up to `batch` waiting replicates from the front of the queue and
  // gives them to `worker`, which must hold none.
  const std::vector<std::size_t> &assign(int worker, std::size_t batch);

  // The next replicate of `worker`'s batch, answered now. False when the
  // worker holds no unanswered replicate.
  bool answer(int worker, std::size_t &position);

  // True when `worker` holds a batch with replicates still unanswered.
  bool holds(int worker) const;

  struct Loss {
    std::size_t requeued = 0;  // unanswered replicates sent back to the queue
    std::size_t first = 0;     // the one the worker was searching (if requeued)
    int losses = 0;            // how many workers that one has now been lost with
  };
  // `worker` ended: its unanswered replicates go back to the front of the
  // queue in their order, and the first of them is charged with the loss.
  // The worker holds nothing afterwards.
  Loss lose(int worker);

  // The worker has answered its whole batch: it holds nothing afterwards.
  void release(int worker);

 private:
  struct Batch {
    std::vector<std::size_t> positions;
    std::size_t answered = 0;
  };
  std::deque<std::size_t> waiting_;
  std::map<int, Batch> held_;
  std::vector<int> losses_;
  std::vector<bool> answers_;
  std::size_t answered_ = 0;
};

}  // namespace brenvik::driver

#endif

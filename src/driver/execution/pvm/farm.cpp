#include "driver/execution/pvm/farm.h"

#include <stdexcept>
#include <utility>

#include "config.h"
#include "driver/execution/pvm/dataset_exchange.h"
#include "driver/execution/pvm/pvm_errors.h"
#include "driver/execution/pvm/work_ledger.h"
#include "driver/execution/pvm/worker_pool.h"
#include "rules/alphabet.h"
#include "rules/shape.h"
#include "tree/search/limits.h"
#include "tree/tree.h"

namespace brenvik::driver {

namespace {

// Throws at the first problem found, before a pool is planned. The row and column counts are
// tested first because the shape test measures each replicate against them.
void checkReplicates(const std::vector<Replicate> &todo, int nrows, int ncols) {
  if (!searchServesRows(nrows)) throw std::invalid_argument(rowLimitMessage(nrows));
  if (ncols < 1) throw std::invalid_argument("replicates without columns");
  for (const Replicate &rep : todo) {
    const std::string problem = shapeProblem(replicateLabel(rep.index), rep.rows, nrows, ncols);
    if (!problem.empty()) throw std::invalid_argument(problem);
    for (const std::string &row : rep.rows) {
      for (char c : row) {
        if (!isScoredCharacter(c)) {
          throw std::invalid_argument(replicateLabel(rep.index) + " holds a character other than " +
                                      kScoredCharactersText);
        }
      }
    }
  }
}

class Farm {
 public:
  Farm(const std::vector<Replicate> &todo, int nrows, int ncols, const PvmSettings &settings,
       PoolPlan plan, const std::function<void(ReplicateResult &&)> &onResult, PvmRunStats &stats)
      : todo_(todo),
        nrows_(nrows),
        ncols_(ncols),
        settings_(settings),
        onResult_(onResult),
        stats_(stats),
        ledger_(todo.size()),
        pool_(settings, std::move(plan), stats) {
    // The lambda captures this, so a Farm must stay where it was built. Losses the pool notices
    // take the same path as failed sends and malformed answers.
    pool_.onLoss = [this](int tid, const std::string &how) {
      lose(tid, how + " before answering its whole batch");
    };
  }

  void run() {
    batch_ = chooseBatch(todo_.size(), stats_.capacity, settings_.batch);
    stats_.batch = batch_;
    while (!ledger_.done()) {
      fill();
      // fill has just tried to start workers, so with none active and replicates waiting there is
      // nobody to wait for, and the loop would never end.
      if (pool_.active() == 0 && ledger_.hasWaiting()) {
        throw std::runtime_error("no brenvik_slave worker could be started (" +
                                 pool_.lastStartError() + ")");
      }
      WorkerPool::Message m;
      if (pool_.receive(m, 2000) && m.tag == BRENVIK_TAG_RESULT) onResultMessage(m.src, m.bytes);
    }
    pool_.finish("replicates");
  }

 private:
  // Starts workers while replicates wait and a host has room.
  void fill() {
    while (ledger_.hasWaiting() && pool_.hasRoom()) {
      const int tid = pool_.start();
      if (tid == 0) continue;  // a host that fails three times in a row has no room left
      const std::vector<std::size_t> &batch = ledger_.assign(tid, static_cast<std::size_t>(batch_));
      const int rc = sendDatasetMessage(tid, nrows_, ncols_, todo_, batch);
      // A failed send counts as a loss: the batch waits again and this loop offers it to a further
      // worker, until kMaxLosses ends the run.
      if (rc < 0) lose(tid, "could not be sent its replicates (" + pvmError(rc) + ")");
    }
  }

  void onResultMessage(int src, int bytes) {
    if (!pool_.isActive(src)) return;  // from a worker already given up
    ReplicateResult result;
    std::string why;
    if (!unpackResultMessage(bytes, nrows_, ncols_, result, why)) {
      lose(src, "sent a malformed result message (" + why + ")");
      return;
    }
    std::size_t pos = 0;
    if (!ledger_.answer(src, pos)) return;
    ++pool_.shareOf(src).answered;
    result.index = todo_[pos].index;
    // A worker with nothing left to answer leaves both the ledger and the pool before the
    // callback, so an exception from onResult_ cannot leave it half removed.
    if (!ledger_.holds(src)) {
      ledger_.release(src);
      pool_.retire(src);
    }
    onResult_(std::move(result));
  }

  void lose(int tid, const std::string &why) {
    const FarmLedger::Loss loss = ledger_.lose(tid);
    ++stats_.workersLost;
    stats_.replicatesResent += static_cast<int>(loss.requeued);
    pool_.giveUp(tid);
    if (loss.requeued == 0) return;
    const std::string rep = searchSubject(todo_[loss.first].index);
    // At 1 or 2 losses the run goes on with a notice; at 3, the value of kMaxLosses, it throws.
    if (loss.losses >= kMaxLosses) {
      throw std::runtime_error(rep + " was lost with " + std::to_string(loss.losses) +
                               " workers in turn (the last, " + taskName(tid) + ", " + why +
                               "); giving up");
    }
    pool_.notice("worker " + taskName(tid) + " " + why + "; its " + std::to_string(loss.requeued) +
                 " unanswered " + (loss.requeued == 1 ? "replicate goes" : "replicates go") +
                 " to another worker");
  }

  const std::vector<Replicate> &todo_;
  int nrows_;
  int ncols_;
  const PvmSettings &settings_;
  const std::function<void(ReplicateResult &&)> &onResult_;
  PvmRunStats &stats_;
  FarmLedger ledger_;
  WorkerPool pool_;
  int batch_ = 1;
};

}  // namespace

void runOverPvm(const std::vector<Replicate> &todo, int nrows, int ncols,
                const PvmSettings &settings,
                const std::function<void(ReplicateResult &&)> &onResult, PvmRunStats *stats) {
  PvmRunStats local;
  PvmRunStats &s = stats != nullptr ? *stats : local;
  // Reset before the checks, so that a caller reusing its stats does not see an earlier run's
  // figures after rejected or empty input.
  s = PvmRunStats{};
  checkReplicates(todo, nrows, ncols);
  if (todo.empty()) return;
  // What can be checked without the virtual machine is checked first.
  PoolPlan plan = planPool(settings, "brenvik_slave");
  Farm farm(todo, nrows, ncols, settings, std::move(plan), onResult, s);
  farm.run();
}

}  // namespace brenvik::driver

// The bookkeeping of the exact search over PVM, without PVM: which units of
// work wait, which workers hold which unit until when, which are answered.
// Handing out units is a pure function of the events, tested without a
// daemon.
//
// Units are numbered 0, 1, ... in the order they are added and wait in that
// order. A unit may be held by several workers at once: one that holds it
// past its deadline (a host cut off, a worker stopped) has it handed also to
// another, and the first answer wins. A worker holds a unit until it answers
// it (late answers included) or is lost, so that what it holds is what it
// has yet to work through.
//
// The memory is one small record per unit added, plus one per unit held:
// nothing grows with the number of events.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_UNIT_LEDGER_H
#define BRENVIK_DRIVER_EXECUTION_PVM_UNIT_LEDGER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace brenvik::driver {

class UnitLedger {
 public:
  using Clock = std::chrono::steady_clock;

  // Adds `count` units at the back of the queue; returns the first one's
  // number.
  std::size_t add(std::size_t count);

  std::size_t units() const { return units_.size(); }
  std::size_t answered() const { return answered_; }
  // True when every unit added is answered.
  bool done() const { return answered_ == units_.size(); }
  bool hasWaiting() const { return !waiting_.empty(); }
  std::size_t waiting() const { return waiting_.size(); }
  bool isAnswered(std::size_t unit) const { return units_.at(unit).answered; }

  // The first waiting unit, now held by `worker` until `deadline`.
  // std::logic_error when none waits.
  std::size_t take(int worker, Clock::time_point deadline);

  // Unit `unit`, past its deadline with every holder, also held by `worker`
  // (which must not hold it yet) until `deadline`.
  void share(std::size_t unit, int worker, Clock::time_point deadline);

  // `worker` answered `unit`: true for the first answer of the unit, false
  // for a late or repeated one (to be dropped). Either way the worker holds
  // the unit no more.
  bool answer(std::size_t unit, int worker);

  // `worker` has begun the next unit it holds: that one's deadline is
  // `deadline` from now on (a worker works through its units in turn, so a
  // unit that waited behind another is given its full time).
  void renew(int worker, Clock::time_point deadline);

  // The units `worker` holds, in the order it was given them (answered ones
  // included until it answers them too).
  std::vector<std::size_t> held(int worker) const;
  std::size_t load(int worker) const;
  // True when `worker` holds `unit`.
  bool holds(int worker, std::size_t unit) const;

  struct Loss {
    std::size_t unanswered = 0;  // unanswered units it held
    std::size_t requeued = 0;    // those of them that went back to the queue (held by no other)
    std::size_t first = 0;       // its first unanswered unit (when losses > 0)
    int losses = 0;              // how many workers that one has now been lost with; 0: none
  };
  // `worker` is gone: of its unanswered units, those no other worker holds go
  // back to the front of the queue, in their order; the first unanswered one
  // (the one it had begun, or was about to) is charged with the loss. The
  // worker holds nothing afterwards.
  Loss lose(int worker);

  // Unanswered units whose every holder has held them past their deadline,
  // by number: to be handed also to another worker.
  std::vector<std::size_t> expired(Clock::time_point now) const;

  // Records kept: units plus waiting entries plus holdings (for the test of
  // flat memory).
  std::size_t footprint() const;

 private:
  struct Unit {
    bool answered = false;
    std::uint8_t losses = 0;
    std::uint16_t holders = 0;
  };
  struct Holding {
    std::size_t unit = 0;
    Clock::time_point deadline;
  };
  void release(int worker, std::size_t unit);

  std::vector<Unit> units_;
  std::deque<std::size_t> waiting_;
  std::map<int, std::vector<Holding>> held_;  // by worker, in the order given
  std::size_t answered_ = 0;
};

}  // namespace brenvik::driver

#endif

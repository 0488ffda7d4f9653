// brenvik_exact_worker: a worker task of the exact search over a PVM virtual
// machine. Its parent sends it problems (an alignment and the margin of kept
// trees) and units (partial histories of a problem's search); it searches one
// unit at a time, in the order they came, and answers each. Its messages are
// laid out in protocol/exact_messages.h.
//
// Only the main thread calls PVM. The units run on a search thread of their
// own (see search_line.h); meanwhile the main thread reads messages with a
// short timeout: a bound message lowers its problem's shared best score, which
// the running search reads; problems are kept, units queue; when a search has
// met a better score than the parent knows of, a bound message goes up at
// once. Each unit ends with its answer message.
//
// A message that cannot be served (bad counts, a unit of a problem this
// worker does not hold, bytes that are not an accepted history) gets a
// refusal message naming the fault, and the worker goes on. The stop
// message, and the end of the parent task, end the worker with status 0
// after it has left the virtual machine; losing the daemon ends it with one
// line on standard error and status 3.
#include <pvm3.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config.h"
#include "engines/exact/exact.h"
#include "engines/planes/packed_alignment.h"
#include "exact_worker/search_line.h"
#include "protocol/exact_messages.h"
#include "tree/model/failure.h"

namespace {

namespace protocol = brenvik::protocol;
using brenvik::ExactSettings;
using brenvik::ExactUnit;
using brenvik::exact_worker::SearchLine;

constexpr const char *kName = BRENVIK_EXACT_WORKER_NAME;
// The tag of the daemon's notice that the parent task has ended (asked for
// with pvm_notify); no message of the protocol uses it.
constexpr int kParentExitTag = 1000 + BRENVIK_TAG_EXACT_STOP;
// No score known yet (the search reads anything this high as no bound).
constexpr int kNoScore = INT_MAX;
// How long the main thread waits for a message while units wait or run, and
// while none does. The first bounds how late a better score and an answer go
// up (the search thread goes on to the next unit meanwhile). Right after an
// answer it waits 1 ms, then twice as long each time nothing happens, up to
// kBusyWait: short units come in runs (a pass of a search holds many that
// end at once), and a worker that has searched both units it holds waits
// for its answers to go and new units to come.
constexpr long kBusyWaitMicros = 20 * 1000;
constexpr long kFirstBusyWaitMicros = 1000;
constexpr timeval kIdleWait{1, 0};

// Ends the worker: the text (when not empty) goes to standard error, the
// status is the process's.
struct Ending {
  int status = 0;
  std::string text;
};

// A problem this worker holds: its alignment, and the best score known for
// it here, shared with the searches of its units.
struct HeldProblem {
  protocol::ExactProblem problem;
  std::vector<const char *> rows;     // into problem.rows
  std::atomic<int> shared{kNoScore};  // lowered by the searches and by the parent
  int told = kNoScore;                // the lowest score the parent knows of
  // Its units' searches, the problem made once (its settings checked then).
  std::unique_ptr<brenvik::UnitSearcher> searcher;

  ExactSettings settings() const {
    ExactSettings s;
    s.rows = rows.data();
    s.nrows = problem.nrows;
    s.ncols = problem.ncols;
    s.keepWithin = problem.keepWithin;
    return s;
  }
  // A score that the parent knows some tree reaches.
  void learn(int score) {
    int seen = shared.load();
    while (score < seen && !shared.compare_exchange_weak(seen, score)) {
    }
    told = std::min(told, score);
  }
};

// A task id as PVM writes it: "t40003".
std::string taskName(int tid) {
  char name[16];
  std::snprintf(name, sizeof name, "t%x", static_cast<unsigned>(tid));
  return name;
}

bool sameProblem(const protocol::ExactProblem &a, const protocol::ExactProblem &b) {
  return a.nrows == b.nrows && a.ncols == b.ncols && a.keepWithin == b.keepWithin &&
         a.rows == b.rows;
}

class ExactWorker {
 public:
  explicit ExactWorker(int parent) : parent_(parent) {}

  // Serves messages until the stop message or the parent's end (then
  // returns), or until PVM fails (then throws Ending).
  void serve() {
    long busyWait = kFirstBusyWaitMicros;
    for (;;) {
      timeval wait = line_.idle() ? kIdleWait : timeval{0, busyWait};
      const int bufid = pvm_trecv(-1, -1, &wait);
      if (bufid < 0) {
        throw Ending{3, "cannot receive messages (PVM error " + std::to_string(bufid) + ")"};
      }
      if (bufid > 0 && !handle(bufid)) return;
      // Better scores first: the parent hears of them before the answers.
      for (auto &held : problems_) tellBound(*held.second);
      std::vector<SearchLine::Outcome> ended = line_.takeEnded();
      for (SearchLine::Outcome &outcome : ended) answer(outcome);
      busyWait = ended.empty() ? std::min(2 * busyWait, kBusyWaitMicros) : kFirstBusyWaitMicros;
    }
  }

 private:
  // Serves one message; false when the worker is to end.
  bool handle(int bufid) {
    int bytes = 0, tag = 0, sender = 0;
    pvm_bufinfo(bufid, &bytes, &tag, &sender);
    switch (tag) {
      case protocol::kExactProblemTag:
        receiveProblem();
        return true;
      case protocol::kExactUnitTag:
        receiveUnit();
        return true;
      case protocol::kExactBoundTag:
        receiveBound();
        return true;
      case protocol::kExactStopTag:
        return false;
      case kParentExitTag:
        if (pvm_pstat(parent_) != PvmOk) return false;
        break;
      default:
        break;
    }
    refuse(-1, "a message of tag " + std::to_string(tag) + " from task " + taskName(sender) +
                   " is none of the exact worker's messages");
    return true;
  }

  void receiveProblem() {
    protocol::ExactProblem p;
    const std::string fault = protocol::unpackExactProblem(p);
    if (!fault.empty()) return refuse(-1, fault);
    const auto held = problems_.find(p.id);
    if (held != problems_.end()) {
      // The same problem again changes nothing; another under its id would
      // change the rows under a running search.
      if (!sameProblem(held->second->problem, p)) {
        refuse(-1, "problem message: problem " + std::to_string(p.id) +
                       " is already held, with other rows or settings");
      }
      return;
    }
    auto fresh = std::make_unique<HeldProblem>();
    fresh->problem = std::move(p);
    fresh->rows = brenvik::planes::rowPointers(fresh->problem.rows);
    try {
      // The search's own checks of the settings (the column limit among them).
      ExactSettings settings = fresh->settings();
      settings.stop = line_.stopFlag();
      fresh->searcher = std::make_unique<brenvik::UnitSearcher>(settings);
    } catch (const std::invalid_argument &e) {
      return refuse(
          -1, "problem message: problem " + std::to_string(fresh->problem.id) + ": " + e.what());
    }
    const int id = fresh->problem.id;
    problems_.emplace(id, std::move(fresh));
  }

  void receiveUnit() {
    protocol::ExactUnitOrder u;
    u.unitId = -1;
    const std::string fault = protocol::unpackExactUnit(u);
    if (!fault.empty()) return refuse(u.unitId, fault);
    HeldProblem *problem = find(u.problemId);
    if (problem == nullptr) {
      return refuse(u.unitId, "unit message: unit " + std::to_string(u.unitId) + " is of problem " +
                                  std::to_string(u.problemId) +
                                  ", which this worker was not given");
    }
    SearchLine::Job job{u.unitId, u.problemId, problem->searcher.get(),
                        {},       u.bound,     &problem->shared};
    try {
      job.unit = brenvik::parseUnit(u.bytes.data(), u.bytes.size(), problem->problem.nrows);
    } catch (const std::invalid_argument &e) {
      return refuse(u.unitId, "unit message: unit " + std::to_string(u.unitId) + " of problem " +
                                  std::to_string(u.problemId) + ": " + e.what());
    }
    if (u.bound >= 0) problem->learn(u.bound);
    line_.push(std::move(job));
  }

  void receiveBound() {
    protocol::ExactBound b;
    const std::string fault = protocol::unpackExactBound(b);
    if (!fault.empty()) return refuse(-1, fault);
    HeldProblem *problem = find(b.problemId);
    if (problem == nullptr) {
      return refuse(-1, "bound message: problem " + std::to_string(b.problemId) +
                            " is not one this worker was given");
    }
    problem->learn(b.score);
  }

  // Sends the bound message when a search has met a better score than the
  // parent knows of.
  void tellBound(HeldProblem &problem) {
    const int best = problem.shared.load();
    if (best >= problem.told) return;
    pvm_initsend(PvmDataDefault);
    send(protocol::packExactBound({problem.problem.id, best}), protocol::kExactBoundTag, "bound");
    problem.told = best;
  }

  void answer(SearchLine::Outcome &outcome) {
    if (!outcome.failure.empty()) {
      return refuse(outcome.unitId, "unit " + std::to_string(outcome.unitId) + " of problem " +
                                        std::to_string(outcome.problemId) +
                                        ": the search failed: " + outcome.failure);
    }
    pvm_initsend(PvmDataDefault);
    send(protocol::packExactAnswer({outcome.unitId, outcome.problemId, std::move(outcome.result)}),
         protocol::kExactAnswerTag, "answer");
  }

  void refuse(int unitId, const std::string &text) {
    pvm_initsend(PvmDataDefault);
    send(protocol::packExactRefusal(unitId < 0 ? -1 : unitId, std::string(kName) + ": " + text),
         protocol::kExactRefusalTag, "refusal");
  }

  void send(int packed, int tag, const char *what) {
    const int rc = packed < 0 ? packed : pvm_send(parent_, tag);
    if (rc < 0) {
      throw Ending{3, std::string("cannot send the ") + what + " message (PVM error " +
                          std::to_string(rc) + ")"};
    }
  }

  HeldProblem *find(int id) {
    const auto it = problems_.find(id);
    return it == problems_.end() ? nullptr : it->second.get();
  }

  int parent_;
  std::map<int, std::unique_ptr<HeldProblem>> problems_;  // by id; never dropped
  SearchLine line_;  // last member: stopped before the problems it reads go
};

int enrol() {
  const int mytid = pvm_mytid();
  if (mytid < 0) {
    throw Ending{2,
                 "cannot enrol in the PVM virtual machine (error " + std::to_string(mytid) + ")"};
  }
  const int parent = pvm_parent();
  if (parent < 0) throw Ending{2, "no parent task: the exact worker is spawned by brenvik --pvm"};
  // The daemon tells the worker when its parent ends, so that it never
  // outlives the search it serves.
  int watched = parent;
  pvm_notify(PvmTaskExit, kParentExitTag, 1, &watched);
  return parent;
}

}  // namespace

int main(int /*argc*/, char ** /*argv*/) {
  // The tree module's failures reach the search thread as exceptions, and
  // the unit is refused naming them.
  brenvik::setFailureHandler(brenvik::throwFailure);
  Ending ending;
  try {
    ExactWorker worker(enrol());
    worker.serve();
  } catch (const Ending &e) {
    ending = e;
  } catch (const std::bad_alloc &) {
    ending = Ending{2, "out of memory"};
  } catch (const std::exception &e) {
    ending = Ending{2, e.what()};
  }
  std::fflush(stdout);
  if (!ending.text.empty()) std::fprintf(stderr, "%s: %s\n", kName, ending.text.c_str());
  std::fflush(stderr);
  pvm_exit();
  return ending.status;
}

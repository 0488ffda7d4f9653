#include "driver/execution/pvm/exact_farm.h"

#include <pvm3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "config.h"
#include "driver/execution/exact_runs.h"
#include "driver/execution/pvm/pvm_errors.h"
#include "driver/execution/pvm/session.h"
#include "driver/execution/pvm/unit_ledger.h"
#include "driver/execution/pvm/worker_pool.h"
#include "driver/trees/tree_records.h"
#include "engines/exact/exact.h"
#include "engines/exact/passes.h"
#include "engines/planes/packed_alignment.h"
#include "protocol/exact_messages.h"
#include "rules/shape.h"

namespace brenvik::driver {

namespace {

using Clock = UnitLedger::Clock;
using protocol::ExactAnswer;
using protocol::ExactBound;
using protocol::ExactProblem;
using protocol::ExactUnitOrder;

constexpr int kNone = INT_MAX;  // no score known
constexpr int kUnitsHeld = 2;   // per worker: one searched, one queued
constexpr int kWaitMillis = 250;

// One search of the run (the alignment or a replicate): its rows, the units
// it is split into and their results as they come.
struct Search {
  int index = kAlignmentIndex;
  const std::vector<std::string> *rows = nullptr;
  std::vector<const char *> pointers;
  int keepWithin = 0;
  int bound = -1;      // the score it starts from (-1: none)
  int lowest = kNone;  // the lowest score known
  // A pass of the alignment's search: pruned at this limit, it proves the
  // optimum above it when it meets no tree (passes.h); -1: not a pass.
  int passLimit = -1;
  std::vector<ExactUnit> units;
  std::size_t firstUnit = 0;  // its first unit in the ledger, once added
  std::vector<UnitResult> results;
  std::size_t answered = 0;
  bool added = false;
  bool done = false;
};

void checkRows(const Replicate &job, int nrows, int ncols) {
  const std::string problem = shapeProblem(replicateLabel(job.index), job.rows, nrows, ncols);
  if (!problem.empty()) throw std::invalid_argument(problem);
}

// The alignment's best trees when its search ends as it starts: the start's
// tree (the heuristic's, or the one the search in this process meets at
// once), with the bound of that search, which stops at once.
ReplicateResult alignmentAtStart(const Replicate &alignment, int ncols, int keepWithin,
                                 const HeuristicResult &start) {
  ExactRunSettings now;
  now.keepWithin = keepWithin;
  now.deadline = Clock::now();
  return searchAlignmentFrom(alignment, ncols, now, start);
}

class ExactFarm {
 public:
  ExactFarm(const SearchJobs &jobs, const PvmSettings &settings, PoolPlan plan,
            HeuristicResult start, const std::function<void(ReplicateResult &&)> &onResult,
            const std::function<void(const SearchProgress &)> &progress, PvmRunStats &stats)
      : jobs_(jobs),
        start_(std::move(start)),
        onResult_(onResult),
        progress_(progress),
        stats_(stats),
        timeoutSeconds_(settings.unitTimeout),
        timeout_(std::chrono::seconds(settings.unitTimeout)),
        deadline_(settings.deadline),
        pool_(settings, std::move(plan), stats) {
    pool_.onLoss = [this](int tid, const std::string &how) { lose(tid, how); };
  }

  void run() {
    planSearches();
    try {
      farmOut();
    } catch (const std::runtime_error &) {
      if (stopSignal() == 0) throw;
      stopped();
    }
    stopWorkers();
    pool_.finish("units");
  }

 private:
  // Hands out units and takes answers until every search is done or the
  // deadline has passed; then the searches not done give their best so far.
  void farmOut() {
    while (searchesDone_ < searches_.size()) {
      if (Clock::now() >= deadline_) return cutShortAll();
      startWorkers();
      handOut();
      if (pool_.active() == 0 && ledger_.hasWaiting()) {
        throw std::runtime_error("no brenvik_exact_worker worker could be started (" +
                                 pool_.lastStartError() + ")");
      }
      WorkerPool::Message m;
      if (pool_.receive(m, kWaitMillis)) handle(m);
    }
  }

  // ---- Searches cut short ----

  // The lowest figure of the search's units not answered (kNone: none): no
  // tree of theirs scores below it, and every tree of the others was met.
  int lowestUnanswered(const Search &s) const {
    int low = kNone;
    for (std::size_t k = 0; k < s.units.size(); ++k) {
      if (!ledger_.isAnswered(s.firstUnit + k)) low = std::min(low, s.units[k].figure);
    }
    return low;
  }

  // No tree of the alignment scores below this, unless one was met (the
  // caller takes the lower of the two): in a pass, the passes' bound, or the
  // pass under way's if higher, at most its limit + 1 and the lowest score it
  // met (its units answered met no tree at or below the limit but those),
  // and its lowest figure unanswered; once the alignment's own units are out,
  // the lowest figure of those unanswered (every tree of those answered was
  // met), or the passes' bound if higher.
  int alignmentFloor() const {
    if (pass_ >= 0) {
      const Search &p = searches_[static_cast<std::size_t>(pass_)];
      return std::max(passFloor_, std::min({p.passLimit + 1, p.lowest, lowestUnanswered(p)}));
    }
    const Search &a = searches_[0];
    return a.added ? std::max(passFloor_, lowestUnanswered(a)) : passFloor_;
  }

  // The trees of the search's units answered so far, merged.
  ExactResult answeredOf(Search &s) {
    std::vector<UnitResult> answered;
    if (s.added) {
      for (std::size_t k = 0; k < s.units.size(); ++k) {
        if (ledger_.isAnswered(s.firstUnit + k)) answered.push_back(std::move(s.results[k]));
      }
    }
    return mergeUnits(settingsOf(s), std::move(answered));
  }

  // A signal: the alignment's search under way gives its best so far; the
  // replicates under way are dropped.
  [[noreturn]] void stopped() {
    const std::string what = stopText(stopSignal());
    if (!searches_.empty() && searches_[0].index == kAlignmentIndex && !searches_[0].done) {
      onResult_(alignmentCutShort());
      throw SearchStopped(what + ": the alignment's search was cut short");
    }
    throw SearchStopped(what);
  }

  // The deadline: every search not done gives its best so far, unproven.
  void cutShortAll() {
    if (!searches_.empty() && searches_[0].index == kAlignmentIndex && !searches_[0].done) {
      ReplicateResult alignment = alignmentCutShort();
      searches_[0].done = true;
      ++searchesDone_;
      reference_ = alignment.trees.front();
      onResult_(std::move(alignment));
    }
    std::vector<Replicate> todo;
    for (Search &s : searches_) {
      if (!s.done && s.passLimit < 0) todo.push_back(Replicate{s.index, *s.rows});
    }
    if (todo.empty()) return;
    const TreeArrays &reference = jobs_.alignmentFirst() ? reference_ : *jobs_.reference;
    ExactRunSettings settings;
    settings.deadline = Clock::now();  // passed: each gives the tree it starts from
    searchReplicatesExactly(todo, jobs_.nrows, jobs_.ncols, reference, settings,
                            [this](ReplicateResult &&r) {
                              ++replicatesDone_;
                              onResult_(std::move(r));
                            });
    searchesDone_ = searches_.size();
  }

  // The alignment's best trees so far: those of its units answered, or the
  // tree its search starts from when lower; no tree scores below the lowest
  // figure of its units unanswered, nor below the bound of a search in this
  // process that starts and stops at once.
  ReplicateResult alignmentCutShort() {
    Search &a = searches_[0];
    ReplicateResult result =
        alignmentAtStart(Replicate{a.index, *a.rows}, jobs_.ncols, a.keepWithin, start_);
    const int floor = alignmentFloor();
    ExactResult merged = answeredOf(a);
    long long explored = result.explored + passExplored_ + merged.explored;
    if (pass_ >= 0) {
      // A tree the pass met is below the start's: the lower is the best so far.
      ExactResult inPass = answeredOf(searches_[static_cast<std::size_t>(pass_)]);
      explored += inPass.explored;
      if (inPass.best >= 0 && (merged.best < 0 || inPass.best < merged.best))
        merged = std::move(inPass);
    }
    if (merged.best >= 0 && merged.best < result.score) {
      const int bound = result.lowerBound;
      merged.finished = false;
      merged.lowerBound = bound;
      result = exactReplicateResult(a.index, std::move(merged));
    }
    result.proven = false;
    result.explored = explored;
    result.lowerBound = std::max(result.lowerBound, std::min(floor, result.score));
    canonicalizeResult(result, jobs_.nrows);
    return result;
  }

  // ---- The searches and their units ----

  void planSearches() {
    const int places = std::max(1, stats_.capacity);
    if (jobs_.alignmentFirst()) {
      Search &a = addSearch(jobs_.searches.front(), jobs_.keepWithin);
      if (!start_.trees.empty()) a.bound = start_.best;
      a.units = expandUnits(settingsOf(a), static_cast<std::size_t>(kUnitsPerWorker * places));
    }
    const std::span<const Replicate> replicates = jobs_.replicates();
    const std::size_t reps = replicates.size();
    const std::size_t perReplicate =
        reps == 0 ? 1 : std::max<std::size_t>(1, (kUnitsPerWorker * places + reps - 1) / reps);
    for (std::size_t k = 0; k < reps; ++k) {
      Search &r = addSearch(replicates[k], 0);
      r.units = expandUnits(settingsOf(r), perReplicate);
    }
    for (const Search &s : searches_) stats_.units += static_cast<int>(s.units.size());
    if (jobs_.alignmentFirst()) {
      startPasses();
    } else {
      addReplicateUnits(*jobs_.reference);
    }
  }

  Search &addSearch(const Replicate &job, int keepWithin) {
    checkRows(job, jobs_.nrows, jobs_.ncols);
    Search s;
    s.index = job.index;
    s.rows = &job.rows;
    s.pointers = planes::rowPointers(job.rows);
    s.keepWithin = keepWithin;
    searches_.push_back(std::move(s));
    return searches_.back();
  }

  ExactSettings settingsOf(const Search &s) const {
    ExactSettings e;
    e.rows = s.pointers.data();
    e.nrows = jobs_.nrows;
    e.ncols = jobs_.ncols;
    e.keepWithin = s.keepWithin;
    return e;
  }

  // ---- The passes that prove the alignment's bound first ----

  // As in this process, from the heuristic's score: passes pruned at rising
  // limits below it (passes.h), each of the alignment's units whose figure
  // is within the pass's limit, then the alignment's own search. (Its units
  // cannot wait behind a pass to fill the time its last units leave: a
  // worker that takes one may search it to the end of the run.)
  void startPasses() {
    const Search &a = searches_[0];
    if (start_.trees.empty() || a.units.empty()) return addUnits(0);
    int floor = kNone;
    for (const ExactUnit &u : a.units) floor = std::min(floor, u.figure);
    passFloor_ = floor;
    schedule_.emplace(floor, a.bound, a.keepWithin, deadline_);
    nextPass();
  }

  // The next pass, or the alignment's own search when none comes next. A
  // pass none of whose units is within its limit proves it at once.
  void nextPass() {
    pass_ = -1;
    while (schedule_->passNext()) {
      const int limit = schedule_->limit();
      Search p;
      p.index = kAlignmentIndex;
      p.rows = searches_[0].rows;
      p.pointers = searches_[0].pointers;
      p.bound = limit;
      p.passLimit = limit;
      for (const ExactUnit &u : searches_[0].units) {
        if (u.figure <= limit) p.units.push_back(u);
      }
      if (p.units.empty()) {
        passFloor_ = limit + 1;
        schedule_->passEnded(0, 0.0, false);
        continue;
      }
      stats_.units += static_cast<int>(p.units.size());
      searches_.push_back(std::move(p));
      pass_ = static_cast<int>(searches_.size() - 1);
      passBegan_ = Clock::now();
      return addUnits(static_cast<std::size_t>(pass_));
    }
    addUnits(0);
  }

  // A pass answered whole: meeting no tree at or below its limit, it proves
  // the optimum above it; a tree there ends the passes, its score the
  // alignment's search's bound.
  void passEnded(std::size_t pass, ExactResult &&merged) {
    const Search &p = searches_[pass];
    passExplored_ += merged.explored;
    if (merged.best >= 0 && merged.best <= p.passLimit) {
      searches_[0].bound = std::min(searches_[0].bound, merged.best);
      pass_ = -1;
      return addUnits(0);
    }
    passFloor_ = p.passLimit + 1;
    const std::chrono::duration<double> seconds = Clock::now() - passBegan_;
    schedule_->passEnded(merged.explored, seconds.count(), false);
    nextPass();
  }

  // The search's units join the queue.
  void addUnits(std::size_t search) {
    Search &s = searches_[search];
    s.firstUnit = ledger_.add(s.units.size());
    unitSearch_.resize(ledger_.units(), search);
    s.results.assign(s.units.size(), UnitResult{});
    s.answered = 0;
    s.added = true;
  }

  // Each replicate starts from the score of the alignment's first best tree
  // on its rows, as in this process.
  void addReplicateUnits(const TreeArrays &reference) {
    for (std::size_t k = 0; k < searches_.size(); ++k) {
      Search &s = searches_[k];
      if (s.index == kAlignmentIndex) continue;
      s.bound = scoreOfTree(reference, *s.rows, jobs_.ncols);
      addUnits(k);
    }
  }

  int boundOf(const Search &s) const {
    const int low = std::min(s.bound < 0 ? kNone : s.bound, s.lowest);
    return low == kNone ? -1 : low;
  }

  // ---- Workers ----

  void startWorkers() {
    while ((ledger_.hasWaiting() || !expiredNow().empty()) && pool_.hasRoom()) {
      const int tid = pool_.start();
      if (tid != 0) problemsSent_[tid].assign(searches_.size(), false);
    }
  }

  std::vector<std::size_t> expiredNow() const { return ledger_.expired(Clock::now()); }

  std::vector<int> activeWorkers() const {
    std::vector<int> tids;
    for (const auto &[tid, sent] : problemsSent_) {
      if (pool_.isActive(tid)) tids.push_back(tid);
    }
    return tids;
  }

  // Units past their deadline go also to a worker with room that does not
  // hold them, the least loaded first; then the waiting units, one to each
  // worker before a second to any.
  void handOut() {
    const Clock::time_point deadline = Clock::now() + timeout_;
    for (std::size_t unit : expiredNow()) {
      int to = 0;
      for (int tid : activeWorkers()) {
        if (ledger_.load(tid) < kUnitsHeld && !ledger_.holds(tid, unit) &&
            (to == 0 || ledger_.load(tid) < ledger_.load(to)))
          to = tid;
      }
      if (to == 0) break;
      ledger_.share(unit, to, deadline);
      ++stats_.unitsResent;
      pool_.notice("unit " + std::to_string(unit) + " of " +
                   searchSubject(searches_[unitSearch_[unit]].index) + " is past its deadline of " +
                   std::to_string(timeoutSeconds_) + " s; it goes also to worker " + taskName(to) +
                   " (the first answer wins)");
      send(to, unit);
    }
    for (std::size_t target = 1; target <= kUnitsHeld; ++target) {
      for (int tid : activeWorkers()) {
        while (ledger_.hasWaiting() && pool_.isActive(tid) && ledger_.load(tid) < target) {
          send(tid, ledger_.take(tid, deadline));
        }
      }
    }
  }

  // Sends worker `tid` unit `unit`, and first its search's rows when it
  // has not had them. A worker that cannot be sent them is lost.
  void send(int tid, std::size_t unit) {
    const std::size_t search = unitSearch_[unit];
    Search &s = searches_[search];
    // The passes add searches as they go: a worker has not had their rows.
    std::vector<char> &sentTo = problemsSent_.at(tid);
    if (sentTo.size() < searches_.size()) sentTo.resize(searches_.size(), 0);
    char &sent = sentTo[search];
    int rc = 0;
    if (!sent) {
      ExactProblem p{static_cast<int>(search), jobs_.nrows, jobs_.ncols, s.keepWithin, *s.rows};
      rc = pvm_initsend(PvmDataDefault);
      if (rc >= 0) rc = protocol::packExactProblem(p);
      if (rc >= 0) rc = pvm_send(tid, BRENVIK_TAG_EXACT_PROBLEM);
      if (rc >= 0) sent = true;
    }
    if (rc >= 0) {
      ExactUnitOrder order{static_cast<int>(unit), static_cast<int>(search), boundOf(s),
                           serializeUnit(s.units[unit - s.firstUnit])};
      rc = pvm_initsend(PvmDataDefault);
      if (rc >= 0) rc = protocol::packExactUnit(order);
      if (rc >= 0) rc = pvm_send(tid, BRENVIK_TAG_EXACT_UNIT);
    }
    if (rc < 0) lose(tid, "could not be sent a unit (" + pvmError(rc) + ")");
  }

  void sendBound(int tid, std::size_t search, int score) {
    int rc = pvm_initsend(PvmDataDefault);
    if (rc >= 0) rc = protocol::packExactBound(ExactBound{static_cast<int>(search), score});
    if (rc >= 0) rc = pvm_send(tid, BRENVIK_TAG_EXACT_BOUND);
    if (rc < 0) lose(tid, "could not be sent a bound (" + pvmError(rc) + ")");
  }

  // A score met in search `search`: when it is the lowest known, every other
  // worker holding a unit of the search hears of it.
  void lower(std::size_t search, int score, int from) {
    Search &s = searches_[search];
    if (score < 0 || score >= s.lowest || s.done) return;
    s.lowest = score;
    for (int tid : activeWorkers()) {
      if (tid == from) continue;
      for (std::size_t unit : ledger_.held(tid)) {
        if (unitSearch_[unit] == search && !ledger_.isAnswered(unit)) {
          sendBound(tid, search, score);
          break;
        }
      }
    }
  }

  // Worker `tid` is gone (`how` says why): its unanswered units go to
  // others. Every loss is told, also that of a worker holding nothing
  // unanswered (a host that went is worth knowing of).
  void lose(int tid, const std::string &how) {
    const UnitLedger::Loss loss = ledger_.lose(tid);
    ++stats_.workersLost;
    stats_.unitsResent += static_cast<int>(loss.requeued);
    problemsSent_.erase(tid);
    pool_.giveUp(tid);
    const std::string worker = "worker " + taskName(tid) + " " + how;
    if (loss.losses >= kMaxLosses) {
      throw std::runtime_error("unit " + std::to_string(loss.first) + " of " +
                               searchSubject(searches_[unitSearch_[loss.first]].index) +
                               " was lost with " + std::to_string(loss.losses) +
                               " workers in turn (the last, " + taskName(tid) + ", " + how +
                               " before answering it); giving up");
    }
    if (loss.unanswered == 0) {
      pool_.notice(worker + "; it held no unanswered unit");
    } else {
      // Units held by another worker too (past their deadline) go on there.
      pool_.notice(worker + " before answering its units; its " + std::to_string(loss.unanswered) +
                   " unanswered " + (loss.unanswered == 1 ? "unit goes" : "units go") +
                   " to another worker");
    }
  }

  // Workers that answered everything they hold are told to stop; those
  // still holding answered units (stopped, or on a host cut off) are given
  // up.
  void stopWorkers() {
    for (int tid : activeWorkers()) {
      if (ledger_.load(tid) > 0) {
        pool_.giveUp(tid);
        continue;
      }
      if (pvm_initsend(PvmDataDefault) >= 0) pvm_send(tid, BRENVIK_TAG_EXACT_STOP);
      pool_.retire(tid);
    }
  }

  // ---- Messages ----

  void handle(const WorkerPool::Message &m) {
    if (problemsSent_.count(m.src) == 0) return;  // from a worker given up
    if (m.tag == BRENVIK_TAG_EXACT_ANSWER) {
      onAnswer(m.src);
    } else if (m.tag == BRENVIK_TAG_EXACT_BOUND) {
      ExactBound b;
      const std::string why = protocol::unpackExactBound(b);
      if (!why.empty()) return lose(m.src, "sent a malformed message (" + why + ")");
      if (static_cast<std::size_t>(b.problemId) < searches_.size())
        lower(static_cast<std::size_t>(b.problemId), b.score, m.src);
    } else if (m.tag == BRENVIK_TAG_EXACT_REFUSAL) {
      int unit = -1;
      std::string text;
      const std::string why = protocol::unpackExactRefusal(unit, text);
      throw std::runtime_error("worker " + taskName(m.src) + " on host " +
                               pool_.shareOf(m.src).host + " refused " +
                               (unit >= 0 ? "unit " + std::to_string(unit) : "a message") + ": " +
                               (why.empty() ? text : "(its refusal is malformed: " + why + ")"));
    }
  }

  void onAnswer(int src) {
    ExactAnswer a;
    std::string why = protocol::unpackExactAnswer(a, jobs_.nrows);
    const std::size_t unit = static_cast<std::size_t>(a.unitId);
    if (why.empty() && !ledger_.holds(src, unit)) {
      why = "an answer to unit " + std::to_string(a.unitId) + ", which it does not hold";
    } else if (why.empty() && unitSearch_[unit] != static_cast<std::size_t>(a.problemId)) {
      why = "unit " + std::to_string(a.unitId) + " answered as one of problem " +
            std::to_string(a.problemId);
    } else if (why.empty() && !a.result.finished) {
      why = "unit " + std::to_string(a.unitId) + " answered unfinished";
    }
    if (!why.empty()) return lose(src, "sent a malformed answer (" + why + ")");
    const bool first = ledger_.answer(unit, src);
    ledger_.renew(src, Clock::now() + timeout_);  // it goes on with its next unit
    const std::size_t search = unitSearch_[unit];
    Search &s = searches_[search];
    if (!first || s.done) return;  // a late answer
    ++pool_.shareOf(src).answered;
    lower(search, a.result.best, src);
    s.results[unit - s.firstUnit] = std::move(a.result);
    ++s.answered;
    if (s.answered == s.units.size()) finishSearch(search);
    report();
  }

  void finishSearch(std::size_t search) {
    Search &s = searches_[search];
    ExactResult merged = mergeUnits(settingsOf(s), std::move(s.results));
    s.results.clear();
    s.done = true;
    ++searchesDone_;
    if (s.passLimit >= 0) return passEnded(search, std::move(merged));
    if (s.index == kAlignmentIndex) merged.explored += passExplored_;
    if (s.bound >= 0 && (merged.trees.empty() || merged.best > s.bound)) {
      // Each search starts from the score of a tree on its rows (the
      // heuristic's, or the alignment's best tree), which no best tree
      // exceeds: a search that ends above it is a fault.
      throw std::logic_error(searchSubject(s.index) + " found no tree within " +
                             std::to_string(s.bound) + ", the score of " +
                             (s.index == kAlignmentIndex
                                  ? "the heuristic's tree"
                                  : "the alignment's best tree on its rows"));
    }
    s.units.clear();
    s.units.shrink_to_fit();
    ReplicateResult result = exactReplicateResult(s.index, std::move(merged));
    canonicalizeResult(result, jobs_.nrows);
    if (s.index == kAlignmentIndex) {
      alignmentBest_ = result.score;
      reference_ = result.trees.front();
      addReplicateUnits(reference_);
    } else {
      ++replicatesDone_;
    }
    onResult_(std::move(result));
  }

  void report() {
    if (!progress_) return;
    SearchProgress p;
    p.kind = SearchProgress::Kind::Units;
    p.answered = ledger_.answered();
    p.units = static_cast<std::size_t>(stats_.units);
    p.best = alignmentBest_;
    p.lowerBound = alignmentBest_;
    if (p.best < 0 && !searches_.empty() && searches_[0].index == kAlignmentIndex) {
      p.best = boundOf(searches_[0]);
      p.lowerBound = p.best < 0 ? -1 : std::min(p.best, alignmentFloor());
    }
    for (const Search &s : searches_) {
      if (s.added && !s.done) {
        p.bound = boundOf(s);
        break;
      }
    }
    p.searchesDone = replicatesDone_;
    progress_(p);
  }

  const SearchJobs &jobs_;
  HeuristicResult start_;  // what the alignment's search starts from
  const std::function<void(ReplicateResult &&)> &onResult_;
  const std::function<void(const SearchProgress &)> &progress_;
  PvmRunStats &stats_;
  int timeoutSeconds_;
  Clock::duration timeout_;
  Clock::time_point deadline_;
  WorkerPool pool_;
  UnitLedger ledger_;
  std::vector<Search> searches_;
  std::vector<std::size_t> unitSearch_;            // the search of each unit
  std::map<int, std::vector<char>> problemsSent_;  // by worker: searches it has the rows of
  std::size_t searchesDone_ = 0;
  int replicatesDone_ = 0;
  int alignmentBest_ = -1;
  TreeArrays reference_;  // the alignment's first best tree, once it has one
  // The passes: their limits, the pass under way (its search; -1: none), when
  // it began, the bound they proved, and the partial histories they explored.
  std::optional<PassSchedule> schedule_;
  int pass_ = -1;
  Clock::time_point passBegan_;
  int passFloor_ = 0;
  long long passExplored_ = 0;
};

}  // namespace

void runExactOverPvm(const SearchJobs &jobs, const PvmSettings &settings,
                     const std::function<void(ReplicateResult &&)> &onResult,
                     const std::function<void(const SearchProgress &)> &progress,
                     PvmRunStats *stats) {
  PvmRunStats local;
  PvmRunStats &s = stats != nullptr ? *stats : local;
  s = PvmRunStats{};
  if (jobs.nrows < 2 || jobs.nrows > kMaxExactRows) {
    throw std::invalid_argument("the exact search serves alignments of 2 to " +
                                std::to_string(kMaxExactRows) + " rows, not " +
                                std::to_string(jobs.nrows));
  }
  if (jobs.searches.empty()) return;
  if (!jobs.alignmentFirst() && jobs.reference == nullptr)
    throw std::invalid_argument("replicates without the alignment's best tree to start from");
  if (settings.unitTimeout < 1) throw std::invalid_argument("a unit timeout below one second");
  PoolPlan plan = planPool(settings, BRENVIK_EXACT_WORKER_NAME);
  // The alignment's heuristic start runs here before the workers start, on
  // every core of this host (the workers are not running yet).
  HeuristicResult start;
  if (jobs.alignmentFirst()) {
    ExactRunSettings here;
    here.threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    here.stop = settings.stop;
    here.deadline = settings.deadline;
    start = alignmentStart(jobs.searches.front(), jobs.ncols, here);
    if (settings.stop != nullptr && settings.stop->load()) {
      ReplicateResult result =
          alignmentAtStart(jobs.searches.front(), jobs.ncols, jobs.keepWithin, start);
      const bool proven = result.proven;
      canonicalizeResult(result, jobs.nrows);
      onResult(std::move(result));
      throw SearchStopped(proven ? "" : "the alignment's search was cut short");
    }
  }
  ExactFarm farm(jobs, settings, std::move(plan), std::move(start), onResult, progress, s);
  farm.run();
}

}  // namespace brenvik::driver

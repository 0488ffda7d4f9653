// A PVM parent task for the exact worker's tests: spawns brenvik_exact_worker,
// sends it messages, and reads its messages and the exact bytes it writes,
// every wait bounded.
#ifndef BRENVIK_TESTS_EXACT_WORKER_SESSION_H
#define BRENVIK_TESTS_EXACT_WORKER_SESSION_H

#include <functional>
#include <string>

#include "protocol/exact_messages.h"

namespace brenvik::test {

// A message of the worker, unpacked with every count checked.
struct ExactReply {
  int tag = 0;                   // 0 when none came
  protocol::ExactAnswer answer;  // tag kExactAnswerTag
  protocol::ExactBound bound;    // tag kExactBoundTag
  int unitId = -1;               // tag kExactRefusalTag
  std::string text;              // tag kExactRefusalTag
  std::string fault;             // what is wrong with the message, if anything
};

class ExactWorkerSession {
 public:
  // Spawns the worker; spawned() tells whether that worked (problem() why not).
  explicit ExactWorkerSession(const std::string &workerPath);
  ExactWorkerSession(const ExactWorkerSession &) = delete;
  ExactWorkerSession &operator=(const ExactWorkerSession &) = delete;
  // Kills the worker if it still runs.
  ~ExactWorkerSession();

  bool spawned() const { return tid_ > 0; }
  int tid() const { return tid_; }
  const std::string &problem() const { return problem_; }

  // Sends what `pack` packs (called after pvm_initsend) under `tag`.
  void send(int tag, const std::function<void()> &pack);
  void sendProblem(const protocol::ExactProblem &p);
  void sendUnit(const protocol::ExactUnitOrder &u);
  void sendBound(const protocol::ExactBound &b);
  void sendStop();

  // The worker's next message, unpacking an answer for a problem of `nrows`
  // rows; tag 0 when none came within `timeoutSeconds` or the worker ended.
  ExactReply next(int nrows, double timeoutSeconds = 60);
  // Waits until the daemon reports the worker's end and its output has
  // closed; messages that still come are dropped. False on timeout.
  bool waitForEnd(double timeoutSeconds = 30);

  bool exited() const { return exited_; }
  // Standard output and error of the worker, raw bytes.
  const std::string &output() const { return output_; }

 private:
  // Reads one message of any tag within the time left; the buffer id, or 0.
  int receive(double seconds);
  // Takes the output and exit messages; true when `bufid` was one of them.
  bool takeTaskMessage(int bufid, int tag);

  int tid_ = 0;
  bool exited_ = false;
  bool outputClosed_ = false;
  std::string output_;
  std::string problem_;
};

}  // namespace brenvik::test

#endif

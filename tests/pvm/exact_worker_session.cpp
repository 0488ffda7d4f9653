/*
 * Drives one spawned worker from the test's own PVM task. Replies, output text and the exit notice
 * all arrive in the same message queue, so both waiting loops receive any message and let
 * takeTaskMessage pick out output and exit notices, which update the session's state. What remains
 * from the worker is unpacked by next() or dropped by waitForEnd(). Replies should therefore be
 * read before waiting for the end, and output() is complete only once waitForEnd() has returned
 * true.
 */
#include "exact_worker_session.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "worker_parent.h"

namespace brenvik::test {

ExactWorkerSession::ExactWorkerSession(const std::string &workerPath) {
  const int me = parentTid();
  if (me < 0) {
    problem_ = "cannot enrol in the virtual machine";
    return;
  }
  // These options apply to tasks spawned afterwards, so they must precede pvm_spawn for the
  // worker's output to arrive here as messages.
  pvm_setopt(PvmOutputTid, me);
  pvm_setopt(PvmOutputCode, kOutputTag);
  std::vector<char> path(workerPath.begin(), workerPath.end());
  path.push_back('\0');
  int tid = 0;
  const int n = pvm_spawn(path.data(), nullptr, PvmTaskDefault, const_cast<char *>(""), 1, &tid);
  if (n != 1 || tid <= 0) {
    // On failure tid holds PVM's error code; tid_ stays 0, so spawned() is false and the
    // destructor does nothing.
    problem_ = "spawn failed: " + std::to_string(tid);
    return;
  }
  tid_ = tid;
  pvm_notify(PvmTaskExit, kExitTag, 1, &tid);
}

ExactWorkerSession::~ExactWorkerSession() {
  if (spawned() && !exited_) {
    pvm_kill(tid_);
    // Takes the killed worker's last messages off the queue, which the whole task shares, instead
    // of leaving them to a later session.
    waitForEnd(10);
  }
}

void ExactWorkerSession::send(int tag, const std::function<void()> &pack) {
  pvm_initsend(PvmDataDefault);
  // The packing calls write into the active send buffer, so they must run between pvm_initsend and
  // pvm_send.
  pack();
  const int rc = pvm_send(tid_, tag);
  if (rc < 0)
    ADD_FAILURE() << "cannot send a message of tag " << tag << " (PVM error " << rc << ")";
}

void ExactWorkerSession::sendProblem(const protocol::ExactProblem &p) {
  send(protocol::kExactProblemTag, [&] { EXPECT_EQ(protocol::packExactProblem(p), 0); });
}

void ExactWorkerSession::sendUnit(const protocol::ExactUnitOrder &u) {
  send(protocol::kExactUnitTag, [&] { EXPECT_EQ(protocol::packExactUnit(u), 0); });
}

void ExactWorkerSession::sendBound(const protocol::ExactBound &b) {
  send(protocol::kExactBoundTag, [&] { EXPECT_EQ(protocol::packExactBound(b), 0); });
}

void ExactWorkerSession::sendStop() {
  send(protocol::kExactStopTag, [] {});
}

int ExactWorkerSession::receive(double seconds) {
  const double whole = std::floor(seconds);
  // Splits the time so that the microseconds stay below one million: 0.25 becomes 0 s and 250000
  // us.
  timeval wait{static_cast<long>(whole), static_cast<long>((seconds - whole) * 1e6)};
  const int bufid = pvm_trecv(-1, -1, &wait);
  if (bufid < 0) problem_ = "receive failed: " + std::to_string(bufid);
  // A timeout and an error both come back as 0; only the error leaves a text in problem_.
  return bufid < 0 ? 0 : bufid;
}

bool ExactWorkerSession::takeTaskMessage(int /*bufid*/, int tag) {
  if (tag == kExitTag) {
    int who = 0;
    pvm_upkint(&who, 1, 1);
    if (who == tid_) exited_ = true;
    return true;
  }
  if (tag != kOutputTag) return false;
  int src = 0, count = 0;
  pvm_upkint(&src, 1, 1);
  pvm_upkint(&count, 1, 1);
  // Output of another task is consumed but not recorded. For this worker, a count of 0 marks the
  // end of its output.
  if (src != tid_) return true;
  if (count > 0) {
    std::vector<char> chunk(static_cast<std::size_t>(count));
    pvm_upkbyte(chunk.data(), count, 1);
    output_.append(chunk.data(), chunk.size());
  } else if (count == 0) {
    outputClosed_ = true;
  }
  return true;
}

ExactReply ExactWorkerSession::next(int nrows, double timeoutSeconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  ExactReply reply;
  while (!exited_) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0) break;
    // Waits at most one second at a time, then checks the deadline again: 2.5 s left become waits
    // of about 1, 1 and 0.5 s.
    const int bufid = receive(std::min(left, 1.0));
    if (bufid == 0) continue;
    int bytes = 0, tag = 0, from = 0;
    pvm_bufinfo(bufid, &bytes, &tag, &from);
    if (takeTaskMessage(bufid, tag) || from != tid_) continue;
    reply.tag = tag;
    if (tag == protocol::kExactAnswerTag) {
      reply.fault = protocol::unpackExactAnswer(reply.answer, nrows);
    } else if (tag == protocol::kExactBoundTag) {
      reply.fault = protocol::unpackExactBound(reply.bound);
    } else if (tag == protocol::kExactRefusalTag) {
      reply.fault = protocol::unpackExactRefusal(reply.unitId, reply.text);
    } else {
      reply.fault = "a message of tag " + std::to_string(tag);
    }
    return reply;
  }
  return reply;
}

bool ExactWorkerSession::waitForEnd(double timeoutSeconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
  // The exit notice and the end of output are separate messages, so the loop needs both, in
  // whichever order they come.
  while (!(exited_ && outputClosed_)) {
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const int bufid = receive(std::min(left, 1.0));
    if (bufid == 0) continue;
    int bytes = 0, tag = 0, from = 0;
    pvm_bufinfo(bufid, &bytes, &tag, &from);
    takeTaskMessage(bufid, tag);
  }
  return true;
}

}  // namespace brenvik::test

/*
 * Runs one spawned task from start to end: the process enrols as a PVM task, spawns the program,
 * sends the message the caller packed, then sorts incoming messages by tag into a WorkerRun. A run
 * is complete once both the exit notice and the end of output are in; a deadline or a failed
 * receive ends it sooner, with the reason in `problem`. Early returns leave `spawned` false, so
 * callers can tell a run that did not start.
 */
#include "worker_parent.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include "protocol/dataset_messages.h"

namespace brenvik::test {

int parentTid() {
  // The static keeps the first answer, an error code included, so a failed enrolment is not
  // retried. Leaving at process exit is registered on success alone.
  static const int tid = [] {
    const int t = pvm_mytid();
    if (t >= 0) std::atexit([] { pvm_exit(); });
    return t;
  }();
  return tid;
}

namespace {

// Unpacks with every count checked against the message's size.
bool unpackResult(ResultMessage &r, int bytes) {
  protocol::ResultCounts c;
  if (!protocol::unpackResultCounts(c) || !protocol::resultTreesFit(c, bytes)) return false;
  r.minpars = c.minpars;
  r.nbTrees = c.nbTrees;
  r.maxnodes = c.maxnodes;
  r.numintnodes = c.numintnodes;
  r.numleaves = c.numleaves;
  std::vector<char> text = protocol::stringBuffer(bytes);
  for (int k = 0; k < r.nbTrees; ++k) {
    std::vector<int> parents, pairs;
    if (protocol::unpackResultTree(text, parents, pairs, r.maxnodes) != protocol::TreePart::None) {
      return false;
    }
    r.texts.emplace_back(text.data());
    r.parents.push_back(std::move(parents));
    r.pairs.push_back(std::move(pairs));
  }
  return protocol::nothingFollows();  // nothing may follow the last tree
}

}  // namespace

WorkerRun runWorker(const std::string &workerPath, const std::function<void()> &pack,
                    int timeoutSeconds) {
  WorkerRun run;
  const int me = parentTid();
  if (me < 0) {
    run.problem = "cannot enrol in the virtual machine";
    return run;
  }
  // Both options apply to tasks spawned afterwards, so they come before the spawn.
  pvm_setopt(PvmOutputTid, me);
  pvm_setopt(PvmOutputCode, kOutputTag);
  int tid = 0;
  std::vector<char> path(workerPath.begin(), workerPath.end());
  path.push_back('\0');
  const int n = pvm_spawn(path.data(), nullptr, PvmTaskDefault, const_cast<char *>(""), 1, &tid);
  // On failure pvm_spawn leaves a negative error code in tid, which the message reports.
  if (n != 1 || tid < 0) {
    run.problem = "spawn failed: " + std::to_string(tid);
    return run;
  }
  run.spawned = true;
  pvm_notify(PvmTaskExit, kExitTag, 1, &tid);
  pvm_initsend(PvmDataDefault);
  pack();
  pvm_send(tid, protocol::kDatasetTag);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // Exit notice and output end come as separate messages, so stopping at the first could lose the
  // other.
  while (!(run.exited && run.outputClosed)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      run.problem = "timed out";
      pvm_kill(tid);
      break;
    }
    // After the exit notice, the end of the output follows promptly.
    timeval wait{1, 0};
    const int buf = pvm_trecv(-1, -1, &wait);
    if (buf < 0) {
      run.problem = "receive failed";
      break;
    }
    // Zero means the one-second wait ran out; looping back checks the deadline again.
    if (buf == 0) continue;
    int bytes = 0, tag = 0, from = 0;
    pvm_bufinfo(buf, &bytes, &tag, &from);
    if (tag == kExitTag) {
      run.exited = true;
    } else if (tag == kOutputTag) {
      int src = 0, count = 0;
      pvm_upkint(&src, 1, 1);
      pvm_upkint(&count, 1, 1);
      // Output still arriving from a task of an earlier run is dropped. A count of 0 marks the end
      // of output, and negative counts are ignored.
      if (src != tid) continue;
      if (count > 0) {
        std::vector<char> chunk(static_cast<std::size_t>(count));
        pvm_upkbyte(chunk.data(), count, 1);
        run.output.append(chunk.data(), chunk.size());
      } else if (count == 0) {
        run.outputClosed = true;
      }
    } else if (tag == protocol::kResultTag && from == tid) {
      ResultMessage r;
      // A malformed message is still stored, with the trees read before the fault, and collecting
      // goes on.
      if (!unpackResult(r, bytes)) run.problem = "malformed result message";
      run.results.push_back(std::move(r));
    }
  }
  return run;
}

void packDataset(int nbSpecies, int seqLength, const std::vector<std::vector<std::string>> &sets) {
  // The counts as given and every row of `sets`, so that tests can also
  // announce counts that the rows do not match.
  int rc = protocol::packDatasetCounts({nbSpecies, seqLength, static_cast<int>(sets.size())});
  for (const auto &set : sets) {
    for (const auto &row : set) {
      // After the first error the remaining rows are skipped, so rc keeps that error for the
      // report.
      if (rc == 0) rc = protocol::packString(row);
    }
  }
  if (rc < 0) ADD_FAILURE() << "cannot pack the dataset message (PVM error " << rc << ")";
}

}  // namespace brenvik::test

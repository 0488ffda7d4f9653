#include "worker_parent.h"

#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace brenvik::test {

int parentTid() {
  static const int tid = [] {
    const int t = pvm_mytid();
    if (t >= 0) std::atexit([] { pvm_exit(); });
    return t;
  }();
  return tid;
}

namespace {

bool unpackResult(ResultMessage &r, int bytes) {
  if (pvm_upkint(&r.minpars, 1, 1) < 0 || pvm_upkint(&r.nbTrees, 1, 1) < 0 ||
      pvm_upkint(&r.maxnodes, 1, 1) < 0 || pvm_upkint(&r.numintnodes, 1, 1) < 0 ||
      pvm_upkint(&r.numleaves, 1, 1) < 0) {
    return false;
  }
  if (r.nbTrees < 0 || r.maxnodes < 1 || r.maxnodes > 1000 || r.nbTrees > bytes) return false;
  std::vector<char> text(static_cast<std::size_t>(bytes) + 16, '\0');
  for (int k = 0; k < r.nbTrees; ++k) {
    if (pvm_upkstr(text.data()) < 0) return false;
    text.back() = '\0';
    r.texts.emplace_back(text.data());
    std::vector<int> parents(static_cast<std::size_t>(r.maxnodes));
    if (pvm_upkint(parents.data(), r.maxnodes, 1) < 0) return false;
    r.parents.push_back(parents);
    std::vector<int> pairs(static_cast<std::size_t>(2 * r.maxnodes));
    for (int s = 0; s < r.maxnodes; ++s) {
      if (pvm_upkint(&pairs[static_cast<std::size_t>(2 * s)], 2, 1) < 0) return false;
    }
    r.pairs.push_back(pairs);
  }
  int extra = 0;
  // Nothing may follow the last tree.
  const int old = pvm_setopt(PvmAutoErr, 0);
  const bool more = pvm_upkint(&extra, 1, 1) >= 0;
  pvm_setopt(PvmAutoErr, old);
  return !more;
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
  pvm_setopt(PvmOutputTid, me);
  pvm_setopt(PvmOutputCode, kOutputTag);
  int tid = 0;
  std::vector<char> path(workerPath.begin(), workerPath.end());
  path.push_back('\0');
  const int n = pvm_spawn(path.data(), nullptr, PvmTaskDefault, const_cast<char *>(""), 1, &tid);
  if (n != 1 || tid < 0) {
    run.problem = "spawn failed: " + std::to_string(tid);
    return run;
  }
  run.spawned = true;
  pvm_notify(PvmTaskExit, kExitTag, 1, &tid);
  pvm_initsend(PvmDataDefault);
  pack();
  pvm_send(tid, 0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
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
    if (buf == 0) continue;
    int bytes = 0, tag = 0, from = 0;
    pvm_bufinfo(buf, &bytes, &tag, &from);
    if (tag == kExitTag) {
      run.exited = true;
    } else if (tag == kOutputTag) {
      int src = 0, count = 0;
      pvm_upkint(&src, 1, 1);
      pvm_upkint(&count, 1, 1);
      if (src != tid) continue;
      if (count > 0) {
        std::vector<char> chunk(static_cast<std::size_t>(count));
        pvm_upkbyte(chunk.data(), count, 1);
        run.output.append(chunk.data(), chunk.size());
      } else if (count == 0) {
        run.outputClosed = true;
      }
    } else if (tag == 5 && from == tid) {
      ResultMessage r;
      if (!unpackResult(r, bytes)) run.problem = "malformed result message";
      run.results.push_back(std::move(r));
    }
  }
  return run;
}

void packDataset(int nbSpecies, int seqLength, const std::vector<std::vector<std::string>> &sets) {
  int counts[3] = {nbSpecies, seqLength, static_cast<int>(sets.size())};
  for (int &c : counts) pvm_pkint(&c, 1, 1);
  for (const auto &set : sets) {
    for (const auto &row : set) pvm_pkstr(const_cast<char *>(row.c_str()));
  }
}

}  // namespace brenvik::test

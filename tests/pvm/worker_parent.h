// A PVM parent task for tests: spawns brenvik_slave, sends it a dataset
// message, and gathers its result messages and the exact bytes it writes.
#ifndef BRENVIK_TESTS_WORKER_PARENT_H
#define BRENVIK_TESTS_WORKER_PARENT_H

#include <pvm3.h>

#include <functional>
#include <string>
#include <vector>

namespace brenvik::test {

// One result message, unpacked with every count checked.
struct ResultMessage {
  int minpars = 0;
  int nbTrees = 0;
  int maxnodes = 0;
  int numintnodes = 0;
  int numleaves = 0;
  std::vector<std::string> texts;
  std::vector<std::vector<int>> parents;
  std::vector<std::vector<int>> pairs;  // 2 * maxnodes entries per tree
};

struct WorkerRun {
  bool spawned = false;
  bool exited = false;        // the daemon reported the task's end
  bool outputClosed = false;  // the end of its output arrived
  std::vector<ResultMessage> results;
  std::string output;   // standard output and error, raw bytes
  std::string problem;  // what went wrong on the parent's side
};

// Tags the test parent uses for the worker's output and its exit notice.
inline constexpr int kOutputTag = 77;
inline constexpr int kExitTag = 99;

// Enrols this process once; every test parent shares the enrolment.
int parentTid();

// Spawns the worker, sends the dataset message built by `pack` (called after
// pvm_initsend), and collects everything until the worker has ended, or
// until `timeoutSeconds` passed.
WorkerRun runWorker(const std::string &workerPath, const std::function<void()> &pack,
                    int timeoutSeconds = 120);

// Packs a dataset message of the counts given and every row of `sets`.
void packDataset(int nbSpecies, int seqLength, const std::vector<std::vector<std::string>> &sets);

}  // namespace brenvik::test

#endif

// brenvik_slave under valgrind's memcheck, as a real PVM task: a wrapper
// script spawned in its place execs valgrind on the worker (same process, so
// the daemon knows it as the task), and memcheck's log is read back. No
// record, vector, store or row may be lost ("definitely lost" and
// "indirectly lost" both zero), and memcheck must see no error. The sanitizer
// build has its own checks and skips this one (the two tools cannot share a
// process).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/task_output.h"
#include "worker_parent.h"

using brenvik::test::packDataset;
using brenvik::test::runWorker;
using brenvik::test::withoutTaskIds;
using brenvik::test::WorkerRun;

namespace {

const std::string kWorker = BRENVIK_SLAVE_PATH;
constexpr int kBoundSeconds = 300;

// The PVM task library sends message headers with padding it never sets;
// memcheck reports the write of those bytes inside the library, not ours.
constexpr const char kLibraryHeaderBytes[] = R"({
   libpvm3 writes the unset padding of its message headers
   Memcheck:Param
   write(buf)
   ...
   obj:*/libpvm3.so*
}
)";

std::string valgrindPath() {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = dir + "/valgrind";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The byte count of one line of memcheck's leak summary, -1 when absent.
long long leaked(const std::string &log, const std::string &kind) {
  const std::regex line(kind + ": ([0-9,]+) bytes in");
  std::smatch m;
  if (!std::regex_search(log, m, line)) return -1;
  std::string digits = m[1];
  digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
  return std::stoll(digits);
}

class WorkerMemcheckTest : public testing::Test {
 protected:
  void SetUp() override {
    if (brenvik::test::kAddressSanitizer)
      GTEST_SKIP() << "the sanitizer build checks memory itself";
    if (std::getenv("PVM_TMP") == nullptr)
      GTEST_SKIP() << "no private PVM daemon (run through ctest)";
    valgrind_ = valgrindPath();
    ASSERT_FALSE(valgrind_.empty())
        << "valgrind is not on PATH (scripts/install-deps.sh installs it)";
    log_ = dir_ / "memcheck.log";
    wrapper_ = dir_ / "memcheck-worker";
    suppressions_ = dir_ / "libpvm3.supp";
    std::ofstream(suppressions_) << kLibraryHeaderBytes;
    std::ofstream out(wrapper_);
    out << "#!/bin/sh\n"
        << "exec " << valgrind_
        << " --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect"
           " --errors-for-leak-kinds=definite,indirect --track-origins=yes"
           " --suppressions="
        << suppressions_ << " --log-file=" << log_ << " " << kWorker << " \"$@\"\n";
    out.close();
    ASSERT_EQ(chmod(wrapper_.c_str(), 0755), 0);
  }

  brenvik::test::TempDir dir_{"memcheck"};
  std::string valgrind_, log_, wrapper_, suppressions_;
};

}  // namespace

// Each dataset runs twice, under memcheck and plain: the same output and the
// same result messages, and memcheck reports no loss and no error. The cases
// end the three ways a worker ends: after its last replicate, on a refused
// dataset message, and at the bad-character ending in mid-search.
TEST_F(WorkerMemcheckTest, NothingLostOnAnyEnding) {
  struct Case {
    const char *name;
    std::function<void()> pack;
    std::size_t results;
  };
  const std::vector<std::string> nine{"AAAAAAAA", "AAAAAAAC", "AAAACCCA", "AAAACCCC", "CCCCAAAA",
                                      "CCCCAAAC", "CCCCCCCA", "CCCCCCCC", "GGGGGGGG"};
  const std::vector<Case> cases = {
      {"three replicates, the best list replaced",
       [] {
         packDataset(5, 6,
                     {{"AAAAAA", "AAAAAC", "CCCCAA", "CCCCAC", "GGGGGG"},
                      {"ACGTAC", "ACGTAA", "ACGTAC", "TTGTAC", "ACGTTT"},
                      {"AAAAAA", "AAAAAA", "AAAAAA", "AAAAAA", "AAAAAA"}});
       },
       3},
      {"nine rows", [&] { packDataset(9, 8, {nine}); }, 1},
      {"a row missing",
       [] {
         int counts[3] = {2, 40, 2};
         for (int &c : counts) pvm_pkint(&c, 1, 1);
         std::string row(40, 'A');
         for (int k = 0; k < 3; ++k) pvm_pkstr(row.data());
       },
       0},
      {"bad character in the second replicate",
       [] {
         packDataset(4, 3, {{"ACG", "ACT", "AGG", "TCG"}, {"ACG", "ACT", "ANG", "TCG"}});
       },
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(log_.c_str());
    const WorkerRun checked = runWorker(wrapper_, c.pack, kBoundSeconds);
    const WorkerRun plain = runWorker(kWorker, c.pack, kBoundSeconds);
    ASSERT_TRUE(checked.problem.empty()) << checked.problem;
    ASSERT_TRUE(checked.exited);
    EXPECT_EQ(withoutTaskIds(checked.output), withoutTaskIds(plain.output));
    ASSERT_EQ(checked.results.size(), c.results);
    ASSERT_EQ(plain.results.size(), c.results);
    for (std::size_t k = 0; k < c.results; ++k) {
      EXPECT_EQ(checked.results[k].minpars, plain.results[k].minpars);
      EXPECT_EQ(checked.results[k].texts, plain.results[k].texts);
      EXPECT_EQ(checked.results[k].parents, plain.results[k].parents);
      EXPECT_EQ(checked.results[k].pairs, plain.results[k].pairs);
    }

    const std::string log = brenvik::test::slurp(log_);
    ASSERT_NE(log.find("HEAP SUMMARY"), std::string::npos) << "memcheck did not finish:\n" << log;
    if (log.find("All heap blocks were freed") == std::string::npos) {
      EXPECT_EQ(leaked(log, "definitely lost"), 0) << log;
      EXPECT_EQ(leaked(log, "indirectly lost"), 0) << log;
    }
    EXPECT_NE(log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << log;
  }
}

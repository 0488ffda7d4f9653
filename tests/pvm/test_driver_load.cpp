// Load: a PVM run of the driver over a thousand replicates of a nine-row
// alignment and several workers. Every replicate is answered exactly once, the
// outputs are those of the run in this process's threads, and the driver's
// memory stays flat while results stream in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "common/task_output.h"
#include "driver/alignment_input/alignment.h"
#include "tests/pvm/struck_runs.h"

namespace {

using namespace brenvik::test;

const std::string kBrenvik = BRENVIK_DRIVER_PATH;
const std::string kTandem9 = std::string(BRENVIK_TEST_DATA) + "/../../examples/tandem9.aln";
const int kReplicates = 1000;
const int kColumns = 120;  // of the example's 500, to keep the run short

constexpr bool kMemoryMeasured = !kAddressSanitizer;  // the sanitizer keeps freed memory aside

// VmRSS and VmHWM of a process, in KiB (0 when it is gone).
struct Memory {
  long rss = 0;
  long hwm = 0;
};

Memory memoryOf(pid_t pid) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
  Memory m;
  std::string key;
  long value = 0;
  std::string unit;
  while (status >> key) {
    if (key == "VmRSS:" && status >> value >> unit)
      m.rss = value;
    else if (key == "VmHWM:" && status >> value >> unit)
      m.hwm = value;
  }
  return m;
}

// Everything written to an open file so far.
std::string readAll(int fd) {
  std::string text;
  char buf[65536];
  ssize_t got = 0;
  while ((got = pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0) {
    text.append(buf, static_cast<std::size_t>(got));
  }
  return text;
}

struct Sample {
  int recorded;
  Memory memory;
};

}  // namespace

TEST(DriverLoad, AThousandReplicatesOverFourWorkersAreEachAnsweredOnceInFlatMemory) {
  if (std::getenv("PVM_TMP") == nullptr)
    GTEST_SKIP() << "no private PVM daemon (run through ctest)";
  TempDir dir("pvm-driver-load");
  {
    const brenvik::driver::Alignment a = brenvik::driver::readAlignment(kTandem9, {});
    std::vector<std::string> rows;
    for (const std::string &row : a.rows) rows.push_back(row.substr(0, kColumns));
    spit(dir / "tandem9.phy", phylipText(rows));
  }
  auto args = [&](const std::vector<std::string> &extra, const std::string &out) {
    return bootstrapArgs(dir / "tandem9.phy", kReplicates, 99, out, extra);
  };
  const ProgramResult reference =
      runProgram(kBrenvik, args({"--threads", "2"}, "reference"), dir / "scratch", dir.str());
  ASSERT_EQ(reference.status, 0) << reference.err;

  // The farmed run. A watcher holds the results file open from its start:
  // records are appended to it as answers come, in the order they come, and
  // the sorted file that the finished run renames over it leaves the open
  // file as it was. Meanwhile it samples the driver's memory.
  const std::string resultsPath = dir / "farmed/results.txt";
  int fd = -1;
  std::vector<Sample> samples;
  const ProgramResult farmed =
      // No batch progress line: the run is checked to say nothing at all, and
      // under the sanitizers it takes over a minute.
      watchedRun(
          kBrenvik,
          args({"--pvm", "--search", "exhaustive", "--workers", "4", "--progress-interval", "30d"},
               "farmed"),
          dir / "scratch", dir.str(), std::chrono::milliseconds(20), [&](pid_t driver) {
            if (fd < 0) fd = ::open(resultsPath.c_str(), O_RDONLY);
            if (fd >= 0) {
              const Memory m = memoryOf(driver);
              if (m.rss > 0) samples.push_back({wholeReplicateRecords(readAll(fd)), m});
            }
            return false;  // until the run ends
          });
  ASSERT_EQ(farmed.status, 0) << farmed.err;
  ASSERT_GE(fd, 0);
  const std::string log = readAll(fd);
  struct stat held {
  }, finished{};
  ASSERT_EQ(fstat(fd, &held), 0);
  ::close(fd);
  ASSERT_EQ(stat(resultsPath.c_str(), &finished), 0);
  ASSERT_NE(held.st_ino, finished.st_ino)
      << "the watcher opened the finished file, not the one written during the run";

  // Every replicate answered exactly once, the alignment's own search too.
  std::map<int, int> answers;
  int alignmentRecords = 0;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    int index = -1;
    if (line.rfind("alignment ", 0) == 0) ++alignmentRecords;
    if (std::sscanf(line.c_str(), "replicate %d ", &index) == 1) ++answers[index];
  }
  EXPECT_EQ(alignmentRecords, 1);
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kReplicates));
  EXPECT_EQ(answers.begin()->first, 0);
  EXPECT_EQ(answers.rbegin()->first, kReplicates - 1);
  for (const auto &[index, count] : answers) EXPECT_EQ(count, 1) << "replicate " << index;
  EXPECT_EQ(farmed.err, "");
  EXPECT_EQ(runOutputsOf(dir / "farmed"), runOutputsOf(dir / "reference"));

  // Memory: from a quarter of the replicates answered to the end, the
  // driver's resident memory grows by the results it keeps (a few hundred
  // bytes each) and by the messages that pile up while it waits on the
  // daemon (the workers' progress lines, some ten thousand messages per
  // replicate, arriving while a worker is started): a few MiB at most. A leak
  // of a few bytes per message alone would pass 100 MiB.
  const auto quarter = std::find_if(samples.begin(), samples.end(),
                                    [](const Sample &s) { return s.recorded >= kReplicates / 4; });
  ASSERT_NE(quarter, samples.end());
  long peak = 0;
  for (auto s = quarter; s != samples.end(); ++s) peak = std::max(peak, s->memory.rss);
  const Memory last = samples.back().memory;
  std::printf(
      "driver memory over %d replicates (%zu samples): VmRSS %ld KiB at %d answered, at most %ld "
      "KiB "
      "afterwards, VmHWM %ld KiB at the end\n",
      kReplicates, samples.size(), quarter->memory.rss, quarter->recorded, peak, last.hwm);
  testing::Test::RecordProperty("rss_kib_at_quarter", std::to_string(quarter->memory.rss));
  testing::Test::RecordProperty("rss_kib_peak_after", std::to_string(peak));
  testing::Test::RecordProperty("hwm_kib_end", std::to_string(last.hwm));
  if (kMemoryMeasured) {
    EXPECT_LE(peak - quarter->memory.rss, 24 * 1024)
        << "the driver's memory grew while the replicates came in";
  }
}

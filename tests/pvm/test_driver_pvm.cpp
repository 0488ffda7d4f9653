// The driver over a real PVM daemon: the same outputs as a run in this
// process, with the exhaustive search on brenvik_slave and the exact search
// (the default) on brenvik_exact_worker, an interrupted run finished over
// PVM, and farmed exact searches cut short by the time limit or a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "common/simulated_alignment.h"

namespace {

using namespace brenvik::test;

const std::string kBrenvik = BRENVIK_DRIVER_PATH;
const std::string kExample = std::string(BRENVIK_TEST_DATA) + "/../../examples/tandem7.phy";

ProgramResult brenvik(const TempDir &dir, std::vector<std::string> args, const std::string &out) {
  args.insert(args.begin(), kExample);
  args.insert(args.end(), {"--out", out});
  return runProgram(kBrenvik, args, dir / "scratch", dir.str());
}

class DriverPvm : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PVM_TMP") == nullptr)
      GTEST_SKIP() << "no private PVM daemon (run through ctest)";
  }
};

TEST_F(DriverPvm, SameOutputsAsInThisProcess) {
  TempDir dir("pvm-driver-same");
  const ProgramResult local =
      brenvik(dir, {"--bootstrap", "23", "--seed", "5", "--threads", "2"}, "local");
  ASSERT_EQ(local.status, 0) << local.err;
  for (const std::vector<std::string> &farm :
       {std::vector<std::string>{"--workers", "3", "--batch", "2"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(testing::PrintToString(farm));
    std::vector<std::string> args = {"--bootstrap", "23",       "--seed",    "5",
                                     "--pvm",       "--search", "exhaustive"};
    args.insert(args.end(), farm.begin(), farm.end());
    std::filesystem::remove_all(dir / "farmed");
    const ProgramResult farmed = brenvik(dir, args, "farmed");
    ASSERT_EQ(farmed.status, 0) << farmed.err;
    EXPECT_NE(farmed.out.find("23 of 23 done"), std::string::npos) << farmed.out;
    EXPECT_EQ(runOutputsOf(dir / "farmed"), runOutputsOf(dir / "local"));
  }
}

// The exact search over PVM, with the near trees of --keep-within: the
// outputs of the run in this process; the run log says the units each host
// answered.
TEST_F(DriverPvm, TheExactSearchOverPvmGivesTheOutputsOfTheRunInProcess) {
  TempDir dir("pvm-driver-exact");
  spit(dir / "sim.phy",
       brenvik::test::phylipText(brenvik::simulate::simulatedAlignment(14, 400, 2)));
  auto run = [&](std::vector<std::string> args, const std::string &out) {
    args.insert(args.begin(), {dir / "sim.phy", "--bootstrap", "9", "--seed", "4", "--keep-within",
                               "2", "--out", dir / out});
    return runProgram(kBrenvik, args, dir / "scratch", dir.str());
  };
  const ProgramResult local = run({"--threads", "2"}, "local");
  ASSERT_EQ(local.status, 0) << local.err;
  for (const std::vector<std::string> &farm :
       {std::vector<std::string>{"--workers", "3"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(testing::PrintToString(farm));
    std::vector<std::string> args = {"--pvm"};
    args.insert(args.end(), farm.begin(), farm.end());
    std::filesystem::remove_all(dir / "farmed");
    const ProgramResult farmed = run(args, "farmed");
    ASSERT_EQ(farmed.status, 0) << farmed.err;
    EXPECT_EQ(farmed.err, "");
    EXPECT_NE(farmed.out.find("9 of 9 done"), std::string::npos) << farmed.out;
    EXPECT_EQ(runOutputsOf(dir / "farmed"), runOutputsOf(dir / "local"));
    const std::string log = slurp(dir / "farmed/brenvik.log");
    EXPECT_TRUE(std::regex_search(
        log, std::regex("running: +PVM: 1 host, [0-9]+ workers at once, [0-9]+ started, 0 lost, "
                        "[0-9]+ units \\(0 sent again\\); units answered: [^ ]+ [0-9]+ \\(")))
        << log;
  }
}

// Lists cut at --max-trees: the workers send every tied tree, and the
// parent cuts them as the search in this process does, so the outputs (the
// first trees, the counts of all, the support) are the same.
TEST_F(DriverPvm, ListsCutAtMaxTreesAreTheSameOverPvm) {
  TempDir dir("pvm-driver-max-trees");
  spit(dir / "same.phy", phylipText(std::vector<std::string>(8, "ACGTTGCA")));
  auto run = [&](std::vector<std::string> args, const std::string &out) {
    args.insert(args.begin(), {dir / "same.phy", "--bootstrap", "3", "--seed", "2", "--keep-within",
                               "1", "--max-trees", "5", "--out", dir / out});
    return runProgram(kBrenvik, args, dir / "scratch", dir.str());
  };
  const ProgramResult local = run({"--threads", "2"}, "local");
  ASSERT_EQ(local.status, 0) << local.err;
  const ProgramResult farmed = run({"--pvm", "--workers", "2"}, "farmed");
  ASSERT_EQ(farmed.status, 0) << farmed.err;
  EXPECT_NE(farmed.err.find("5 kept of 2,042 best trees"), std::string::npos) << farmed.err;
  EXPECT_EQ(runOutputsOf(dir / "farmed"), runOutputsOf(dir / "local"));
}

TEST_F(DriverPvm, AnInterruptedRunFinishesOverPvm) {
  TempDir dir("pvm-driver-resume");
  ASSERT_EQ(brenvik(dir, {"--bootstrap", "12"}, "whole").status, 0);
  ASSERT_EQ(brenvik(dir, {"--bootstrap", "12"}, "cut").status, 0);
  // Keep the header, the alignment and five replicates, and half a line.
  const std::string text = slurp(dir / "cut/results.txt");
  std::size_t at = 0;
  for (int line = 0; line < 12 + 1 + 5; ++line) at = text.find('\n', at) + 1;
  spit(dir / "cut/results.txt", text.substr(0, at + 17));
  // Finished by either search: the exact one starts the replicates from the
  // alignment's best tree found by the earlier run.
  for (const char *search : {"exhaustive", "exact"}) {
    SCOPED_TRACE(search);
    const std::string out = std::string("cut-") + search;
    std::filesystem::copy(dir / "cut", dir / out, std::filesystem::copy_options::recursive);
    const ProgramResult resumed =
        brenvik(dir, {"--bootstrap", "12", "--pvm", "--search", search, "--resume"}, out);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("line 19 was cut short"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.out.find("(5 from the earlier run)"), std::string::npos) << resumed.out;
    EXPECT_EQ(runOutputsOf(dir / out), runOutputsOf(dir / "whole"));
  }
}

// The farmed exact search cut short: --time-limit writes the outputs from
// the best so far, every search marked not proven, status 0; SIGTERM after
// the first progress line writes the alignment's best so far and fails,
// keeping what is done. The best is never below the optimum (the run in
// this process) nor the lower bound above it; --resume over PVM ends with
// the outputs of the run in this process.
TEST_F(DriverPvm, TheTimeLimitAndSignalsCutTheFarmedSearchShort) {
  TempDir dir("pvm-driver-cut");
  spit(dir / "slow.phy", brenvik::test::phylipText(brenvik::simulate::slowSearchAlignment()));
  auto args = [&](const std::string &out, std::vector<std::string> more) {
    std::vector<std::string> a = {dir / "slow.phy", "--bootstrap", "2", "--progress-interval", "1s",
                                  "--out",          dir / out};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  auto summary = [&](const std::string &out) {
    return nlohmann::json::parse(slurp(dir / (out + "/summary.json")));
  };
  const ProgramResult local = runProgram(kBrenvik, args("local", {}), dir / "scratch", dir.str());
  ASSERT_EQ(local.status, 0) << local.err;
  const int optimum = summary("local")["best_score"].get<int>();
  auto expectCut = [&](const std::string &out) {
    const nlohmann::json s = summary(out);
    EXPECT_FALSE(s["proven_optimal"].get<bool>());
    EXPECT_GE(s["best_score"].get<int>(), optimum);
    EXPECT_LE(s["lower_bound"].get<int>(), optimum);
  };

  const ProgramResult limited =
      runProgram(kBrenvik, args("limited", {"--pvm", "--workers", "2", "--time-limit", "1s"}),
                 dir / "scratch", dir.str());
  ASSERT_EQ(limited.status, 0) << limited.err;
  expectCut("limited");
  EXPECT_EQ(summary("limited")["replicates_not_proven"].get<int>(), 2);

  const DefaultStopSignals signals;
  const std::string scratch = dir / "scratch-signal";
  Program running(kBrenvik, args("signalled", {"--pvm", "--workers", "2"}), scratch, dir.str());
  bool progressed = false;
  for (int k = 0; k < 60000 && !progressed; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    progressed = slurp(scratch + ".err").find("brenvik: progress ") != std::string::npos;
  }
  ASSERT_TRUE(progressed);
  ASSERT_EQ(::kill(running.pid(), SIGTERM), 0);
  const ProgramResult stopped = running.finish();
  ASSERT_EQ(stopped.status, 1) << stopped.err;
  EXPECT_NE(stopped.err.find("brenvik: stopped by SIGTERM (a PVM daemon sends it to its tasks "
                             "when it is halted): the alignment's search was cut short; the "
                             "outputs are written from what is done"),
            std::string::npos)
      << stopped.err;
  expectCut("signalled");
  const ProgramResult resumed =
      runProgram(kBrenvik, args("signalled", {"--pvm", "--workers", "2", "--resume"}),
                 dir / "scratch", dir.str());
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(runOutputsOf(dir / "signalled"), runOutputsOf(dir / "local"));
}

}  // namespace

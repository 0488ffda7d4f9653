// Runs whose alignment search is cut short, by --time-limit or a signal,
// and what they leave: the best trees so far marked not proven with a lower
// bound no tree beats, the search's checkpoint that --resume takes up to the
// outputs of an undisturbed run, plain progress lines when standard error is
// a file; and the checkpoint file itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "common/simulated_alignment.h"
#include "driver/results/checkpoint_file.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::test;
using brenvik::ExactCheckpoint;
using brenvik::ExactUnit;
using brenvik::Reduction;
using brenvik::ScoredHistory;
using nlohmann::json;

const std::string kBrenvik = BRENVIK_BIN;

std::string slowAlignment() { return phylipText(brenvik::simulate::slowSearchAlignment()); }

ProgramResult runBrenvik(const TempDir &dir, const std::vector<std::string> &args) {
  return runProgram(kBrenvik, args, dir / "scratch", dir.str());
}

json summaryOf(const std::string &dir) { return json::parse(slurp(dir + "/summary.json")); }

// What a run cut short says of the alignment: not proven, its best no better
// than the optimum and its lower bound no higher, in summary.json and in the
// results file's record of the alignment.
void expectCutShort(const std::string &dir, int optimum) {
  const json s = summaryOf(dir);
  EXPECT_FALSE(s["proven_optimal"].get<bool>());
  const int best = s["best_score"].get<int>(), bound = s["lower_bound"].get<int>();
  EXPECT_GE(best, optimum);
  EXPECT_LE(bound, optimum);
  EXPECT_GT(s["gap"].get<double>(), 0.0);
  EXPECT_FALSE(slurp(dir + "/best.nwk").empty());
  const std::string results = slurp(dir + "/results.txt");
  EXPECT_NE(results.find("unproven " + std::to_string(bound) + "\n"), std::string::npos)
      << results.substr(0, 400);
}

// A run that reached its answer: proven, the lower bound its best score.
int provenOptimum(const std::string &dir) {
  const json s = summaryOf(dir);
  EXPECT_TRUE(s["proven_optimal"].get<bool>());
  EXPECT_EQ(s["lower_bound"], s["best_score"]);
  EXPECT_EQ(s["replicates_not_proven"].get<int>(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/alignment.checkpoint"));
  return s["best_score"].get<int>();
}

}  // namespace

// --time-limit is the whole run's deadline: reached during the alignment's
// search, the run writes its outputs from the best so far, marked not
// proven, with status 0 (every replicate is past the deadline too);
// --resume without a limit then ends as the undisturbed run.
TEST(RunLimits, ATimeLimitWritesTheBestSoFarAndResumeFinishesIt) {
  TempDir dir("run-limits-deadline");
  spit(dir / "slow.phy", slowAlignment());
  const std::vector<std::string> common = {"slow.phy", "--bootstrap", "2"};
  std::vector<std::string> whole = common;
  whole.insert(whole.end(), {"--out", "whole"});
  const ProgramResult done = runBrenvik(dir, whole);
  ASSERT_EQ(done.status, 0) << done.err;
  const int optimum = provenOptimum(dir / "whole");

  std::vector<std::string> limited = common;
  limited.insert(limited.end(), {"--threads", "1", "--time-limit", "1s", "--out", "cut"});
  const ProgramResult cut = runBrenvik(dir, limited);
  ASSERT_EQ(cut.status, 0) << cut.err;
  expectCutShort(dir / "cut", optimum);
  EXPECT_EQ(summaryOf(dir / "cut")["replicates_not_proven"].get<int>(), 2);
  EXPECT_NE(cut.out.find("not proven optimal: best "), std::string::npos) << cut.out;
  ASSERT_TRUE(std::filesystem::exists(dir / "cut/alignment.checkpoint"));

  std::vector<std::string> resume = common;
  resume.insert(resume.end(), {"--out", "cut", "--resume"});
  const ProgramResult resumed = runBrenvik(dir, resume);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(provenOptimum(dir / "cut"), optimum);
  EXPECT_EQ(runOutputsOf(dir / "cut"), runOutputsOf(dir / "whole"));
}

// SIGTERM or SIGINT once the first plain progress line is in standard error
// (a file): the run writes the alignment's best so far, marked not proven,
// says how to go on and fails; --resume searches what was left, on another
// number of threads, and ends with the outputs of the undisturbed run.
TEST(RunLimits, ASignalKeepsTheBestSoFarAndResumeFinishesIt) {
  TempDir dir("run-limits-signal");
  spit(dir / "slow.phy", slowAlignment());
  const std::vector<std::string> common = {"slow.phy", "--bootstrap", "2", "--progress-interval",
                                           "1s"};
  std::vector<std::string> whole = common;
  whole.insert(whole.end(), {"--out", "whole"});
  ASSERT_EQ(runBrenvik(dir, whole).status, 0);
  const int optimum = provenOptimum(dir / "whole");

  const DefaultStopSignals signals;
  for (const auto &[sig, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
    SCOPED_TRACE(name);
    const std::string out = std::string("cut-") + name;
    std::vector<std::string> cut = common;
    cut.insert(cut.end(), {"--threads", "1", "--out", out});
    const std::string scratch = dir / ("scratch-" + out);
    Program running(kBrenvik, cut, scratch, dir.str());
    bool progressed = false;
    for (int k = 0; k < 60000 && !progressed; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      progressed = slurp(scratch + ".err").find("brenvik: progress ") != std::string::npos;
    }
    ASSERT_TRUE(progressed);
    ASSERT_EQ(::kill(running.pid(), sig), 0);
    const ProgramResult stopped = running.finish();
    ASSERT_EQ(stopped.status, 1) << stopped.err;
    EXPECT_NE(stopped.err.find(std::string("brenvik: stopped by ") + name), std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.err.find("its search is kept in " + out +
                               "/alignment.checkpoint) and 0 of 2 replicates"),
              std::string::npos)
        << stopped.err;
    EXPECT_NE(stopped.err.find("add --resume to the same command to go on"), std::string::npos);
    expectCutShort(dir / out, optimum);

    std::vector<std::string> resume = common;
    resume.insert(resume.end(), {"--threads", "2", "--out", out, "--resume"});
    const ProgramResult resumed = runBrenvik(dir, resume);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(provenOptimum(dir / out), optimum);
    EXPECT_EQ(runOutputsOf(dir / out), runOutputsOf(dir / "whole"));
  }
}

// The checkpoint file: what it is written from is what is read back, and a
// file damaged or cut short is refused, naming the line.
TEST(RunLimits, TheCheckpointFileReadsBackAndRefusesDamage) {
  using brenvik::driver::CheckpointFileError;
  using brenvik::driver::formatCheckpoint;
  using brenvik::driver::parseCheckpoint;
  const brenvik::driver::CheckpointOwner owner{"0123456789abcdef", 6, 30, 1};
  ExactCheckpoint c;
  c.done = {ExactUnit{{Reduction{0, 1}}}, ExactUnit{{Reduction{1, 2}}}};
  c.left = {ExactUnit{{Reduction{2, 1}, Reduction{0, 1}}}};
  c.kept = {
      ScoredHistory{40, {Reduction{0, 1}, Reduction{0, 1}, Reduction{0, 2}, Reduction{0, 1}}, {}},
      ScoredHistory{41, {Reduction{1, 1}, Reduction{0, 1}, Reduction{0, 2}, Reduction{0, 1}}, {}}};
  c.best = 40;
  c.lowerBound = 33;
  c.explored = 123456;
  const std::string text = formatCheckpoint(owner, c);
  const brenvik::driver::CheckpointContents back = parseCheckpoint(text, "c");
  EXPECT_EQ(back.owner.digest, owner.digest);
  EXPECT_EQ(back.owner.keepWithin, 1);
  EXPECT_EQ(formatCheckpoint(back.owner, back.state), text);
  ASSERT_EQ(back.state.left.size(), 1u);
  EXPECT_EQ(back.state.left[0].reductions, c.left[0].reductions);

  auto replaced = [&text](const std::string &from, const std::string &to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const struct {
    std::string text, message;
  } damaged[] = {
      {text.substr(0, text.size() - 10), "line 17: the end line is missing"},
      {replaced("part 2,1 0,1", "part 2,1 0,9"), "line 13: reduction 2 is not written"},
      {replaced("left 1", "left 2"), "expected 'part ...'"},
      {replaced("lower-bound 33", "lower-bound 41"), "line 7: "},
      {replaced("tree 41", "tree 42"), "a tree needs a score from the best, 40, to 41"},
      {replaced("explored 123456", "explored 123457"), "the end digest does not match"},
      {"brenvik results 1\n", "line 1: expected 'brenvik checkpoint 1'"},
  };
  for (const auto &d : damaged) {
    try {
      parseCheckpoint(d.text, "c");
      ADD_FAILURE() << "accepted: " << d.text;
    } catch (const CheckpointFileError &e) {
      EXPECT_NE(std::string(e.what()).find("c: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(d.message), std::string::npos) << e.what();
    }
  }
}

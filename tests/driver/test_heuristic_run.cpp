// --search heuristic, real runs of the built brenvik: on a family the exact
// search proves, the heuristic finds the same best score and only trees of
// it, every output says the answer is not proven, with a lower bound that
// never passes the optimum; a seed gives the same outputs whatever the
// threads; what it cannot serve is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "quiet_runs.h"

namespace {

using brenvik::test::ProgramResult;
using brenvik::test::slurp;
using brenvik::test::TempDir;
using nlohmann::json;

const std::string &kFamily = brenvik::test::kFamily12;

ProgramResult brenvik(const TempDir &dir, std::vector<std::string> args) {
  return brenvik::test::quietBrenvik(dir, std::move(args));
}

std::set<std::string> linesOf(const std::string &text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.insert(line);
  return out;
}

TEST(HeuristicRun, FindsTheProvenBestMarkedNotProven) {
  TempDir dir("heuristic-run");
  const std::string exact = dir / "exact";
  const std::string heuristic = dir / "heuristic";
  ASSERT_EQ(brenvik(dir, {kFamily, "--bootstrap", "4", "--out", exact}).status, 0);
  const ProgramResult r = brenvik(dir, {kFamily, "--bootstrap", "4", "--search", "heuristic",
                                        "--threads", "2", "--out", heuristic});
  ASSERT_EQ(r.status, 0) << r.err;

  const json e = json::parse(slurp(exact + "/summary.json"));
  const json h = json::parse(slurp(heuristic + "/summary.json"));
  EXPECT_TRUE(e["proven_optimal"].get<bool>());
  EXPECT_EQ(h["best_score"], e["best_score"]);
  EXPECT_FALSE(h["proven_optimal"].get<bool>());
  EXPECT_LE(h["lower_bound"].get<int>(), e["best_score"].get<int>());
  EXPECT_GE(h["lower_bound"].get<int>(), 0);
  EXPECT_EQ(h["replicates_not_proven"], 4);
  // Every tree it gives is one of the best trees.
  const std::set<std::string> best = linesOf(slurp(exact + "/best.trees"));
  for (const std::string &tree : linesOf(slurp(heuristic + "/best.trees"))) {
    EXPECT_EQ(best.count(tree), 1u) << tree;
  }
  EXPECT_NE(slurp(heuristic + "/brenvik.log").find("not proven optimal: best "), std::string::npos);
  EXPECT_NE(slurp(heuristic + "/report.html").find("not proven optimal"), std::string::npos);
}

TEST(HeuristicRun, ASeedGivesTheSameOutputsWhateverTheThreads) {
  TempDir dir("heuristic-threads");
  std::string outputs[2];
  for (int threads : {1, 2}) {
    const std::string out = dir / ("t" + std::to_string(threads));
    ASSERT_EQ(brenvik(dir, {kFamily, "--bootstrap", "3", "--seed", "5", "--search", "heuristic",
                            "--threads", std::to_string(threads), "--out", out})
                  .status,
              0);
    outputs[threads - 1] =
        slurp(out + "/best.trees") + slurp(out + "/bootstrap.nwk") + slurp(out + "/support.tsv");
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(HeuristicRun, RefusesWhatItCannotServe) {
  TempDir dir("heuristic-refused");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--keep-within", "2"}, "--keep-within needs --search exact: the heuristic"},
      {{"--pvm"}, "--search heuristic runs in this process"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {kFamily, "--search", "heuristic", "--out", dir / "run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = brenvik(dir, args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "run"));
  }
}

}  // namespace

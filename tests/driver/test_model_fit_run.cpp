// Does the family fit? Real runs of the built brenvik: the best unconstrained
// tree and the test of the duplication model in every output, a family in
// chromosome order that fits and the same rows shuffled that do not, and
// given trees scored (--evaluate) or refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "quiet_runs.h"

namespace {

using brenvik::test::ProgramResult;
using brenvik::test::slurp;
using brenvik::test::spit;
using brenvik::test::TempDir;
using nlohmann::json;

const std::string &kFamily = brenvik::test::kFamily12;

ProgramResult brenvik(const TempDir &dir, std::vector<std::string> args) {
  return brenvik::test::quietBrenvik(dir, std::move(args));
}

// The records of a FASTA text, each '>' name and its sequence lines.
std::vector<std::string> fastaRecords(const std::string &text) {
  std::vector<std::string> records;
  std::size_t at = text.find('>');
  while (at != std::string::npos) {
    const std::size_t next = text.find('>', at + 1);
    records.push_back(text.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  return records;
}

// The family with its rows in another order, as an aligner may give them.
std::string shuffledFamily() {
  std::vector<std::string> records = fastaRecords(slurp(kFamily));
  std::mt19937 rng(11);
  std::shuffle(records.begin(), records.end(), rng);
  std::string out;
  for (const std::string &r : records) out += r;
  return out;
}

std::string summaryLine(const std::string &out, const std::string &label) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(label, 0) == 0) return line;
  }
  return {};
}

TEST(ModelFitRun, AFamilyInOrderFitsAndTheSameRowsShuffledDoNot) {
  TempDir dir("model-fit");
  spit(dir / "shuffled.fasta", shuffledFamily());
  struct Case {
    std::string alignment;
    bool fits;
  };
  for (const Case &c : {Case{kFamily, true}, Case{dir / "shuffled.fasta", false}}) {
    SCOPED_TRACE(c.alignment);
    const std::string out = dir / (c.fits ? "in-order" : "shuffled");
    const ProgramResult r = brenvik(dir, {c.alignment, "--bootstrap", "0", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(slurp(out + "/summary.json"));
    const int best = j["best_score"].get<int>();
    const int unconstrained = j["unconstrained_score"].get<int>();
    EXPECT_LE(unconstrained, best);
    EXPECT_EQ(j["model_fit"]["extra_steps"].get<int>(), best - unconstrained);
    const double p = j["model_fit"]["p_value"].get<double>();
    EXPECT_EQ(p < 0.05, !c.fits) << p;
    const std::string line = summaryLine(r.out, "model fit");
    EXPECT_NE(line.find("costs " + std::to_string(best - unconstrained) + " extra step"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(c.fits ? "the family fits" : "may be out of chromosome order"),
              std::string::npos)
        << line;
    EXPECT_NE(slurp(out + "/brenvik.log").find(line.substr(13)), std::string::npos);
    EXPECT_NE(slurp(out + "/report.html").find("extra step"), std::string::npos);
    // The unconstrained tree, with branch lengths that add up to its score.
    const std::string tree = slurp(out + "/unconstrained.nwk");
    int lengths = 0;
    for (std::size_t at = tree.find(':'); at != std::string::npos; at = tree.find(':', at + 1)) {
      lengths += std::stoi(tree.substr(at + 1));
    }
    EXPECT_EQ(lengths, unconstrained) << tree;
  }
}

// Given trees: the run's own best and unconstrained trees score what the run
// says, the one a duplication tree of the rows in their order and the other
// (on the shuffled rows) not; extra steps and the test are against the first
// best tree.
TEST(ModelFitRun, GivenTreesAreScoredAndTested) {
  TempDir dir("evaluate");
  const std::string first = dir / "first";
  ASSERT_EQ(brenvik(dir, {kFamily, "--bootstrap", "0", "--out", first}).status, 0);
  // The first best tree only: best.nwk holds every tied tree.
  const std::string bestTrees = slurp(first + "/best.nwk");
  spit(dir / "given.nwk",
       bestTrees.substr(0, bestTrees.find('\n') + 1) + slurp(first + "/unconstrained.nwk"));
  const json firstSummary = json::parse(slurp(first + "/summary.json"));
  const int best = firstSummary["best_score"].get<int>();
  const int unconstrained = firstSummary["unconstrained_score"].get<int>();

  const std::string out = dir / "given";
  const ProgramResult r =
      brenvik(dir, {kFamily, "--bootstrap", "0", "--evaluate", dir / "given.nwk", "--out", out});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream tsv(slurp(out + "/evaluate.tsv"));
  std::string header, bestRow, freeRow, more;
  std::getline(tsv, header);
  std::getline(tsv, bestRow);
  std::getline(tsv, freeRow);
  EXPECT_EQ(header, "tree\tscore\tduplication_tree\textra_steps\tp_value");
  EXPECT_EQ(bestRow, "1\t" + std::to_string(best) + "\tyes\t0\t1");
  EXPECT_EQ(freeRow.rfind("2\t" + std::to_string(unconstrained) + "\t", 0), 0u) << freeRow;
  EXPECT_NE(freeRow.find("\t" + std::to_string(unconstrained - best) + "\t"), std::string::npos)
      << freeRow;
  EXPECT_FALSE(std::getline(tsv, more));
  EXPECT_NE(r.out.find("Given trees against the first best tree"), std::string::npos) << r.out;
  EXPECT_NE(json::parse(slurp(out + "/summary.json"))["files"].dump().find("evaluate.tsv"),
            std::string::npos);

  // On the shuffled rows the first best tree is no duplication tree.
  spit(dir / "shuffled.fasta", shuffledFamily());
  const std::string shuffledOut = dir / "given-shuffled";
  ASSERT_EQ(brenvik(dir, {dir / "shuffled.fasta", "--bootstrap", "0", "--evaluate",
                          dir / "given.nwk", "--out", shuffledOut})
                .status,
            0);
  EXPECT_NE(slurp(shuffledOut + "/evaluate.tsv").find("1\t" + std::to_string(best) + "\tno\t"),
            std::string::npos);
}

// A given tree that does not fit the rows is refused naming the tree and the
// name, before the output directory is made.
TEST(ModelFitRun, AGivenTreeThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  TempDir dir("evaluate-refused");
  std::string ladder = "c1";
  for (int k = 2; k <= 12; ++k) ladder = "(" + ladder + ",c" + std::to_string(k) + ")";
  const std::string good = ladder + ";\n";
  struct Case {
    std::string trees;
    std::string message;
  };
  const std::vector<Case> cases = {
      {good + "((c1,c2),c99);\n", "tree 2"},
      {"((c1,c1),c2);\n", "c1"},
      {"(c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12);\n", "must be binary"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.trees);
    spit(dir / "given.nwk", c.trees);
    const std::string out = dir / "run";
    const ProgramResult r =
        brenvik(dir, {kFamily, "--bootstrap", "0", "--evaluate", dir / "given.nwk", "--out", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace

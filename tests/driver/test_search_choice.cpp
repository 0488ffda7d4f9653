// The choice of search in whole runs: the exact and the exhaustive search
// write the same files for any thread count; near.tsv holds every tree within
// the margin, each with its true score; 20 rows and more run end to end; an
// interrupted exact search says so and writes nothing as if it were; the
// options that do not go together are refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "common/exact_alignment.h"
#include "common/programs.h"
#include "common/run_outputs.h"
#include "common/simulated_alignment.h"
#include "driver/cli/options.h"
#include "driver/execution/exact_runs.h"
#include "driver/execution/local_search.h"
#include "driver/results/results_file.h"
#include "driver/run/run.h"
#include "driver_fixtures.h"
#include "engines/exact/exact.h"

namespace {

using namespace brenvik::driver;
using namespace brenvik::test;

const std::string kBrenvik = BRENVIK_BIN;

Options optionsFor(const std::string &alignment, const std::string &out, SearchEngine search,
                   int threads) {
  Options o;
  o.alignment = alignment;
  o.out = out;
  o.bootstrap = 12;
  o.threads = threads;
  o.search = search;
  return o;
}

std::map<std::string, std::string> quietRun(const Options &o) {
  testing::internal::CaptureStderr();
  runBrenvik(o);
  testing::internal::GetCapturedStderr();
  return runOutputsOf(o.out);
}

// Many ties (few bases, short), random columns, a simulated history: every
// engine and thread count writes byte-identical files.
TEST(SearchChoice, EveryEngineAndThreadCountWritesTheSameFiles) {
  namespace sim = brenvik::simulate;
  const std::vector<std::pair<const char *, std::vector<std::string>>> alignments = {
      {"ties", sim::lowVariationAlignment(7, 12, 2, 5)},
      {"random", brenvik::test::randomRows(8, 40, 3)},
      {"simulated", sim::simulatedAlignment(9, 300, 17)},
  };
  for (const auto &[name, rows] : alignments) {
    SCOPED_TRACE(name);
    TempDir dir(std::string("choice-") + name);
    spit(dir / "a.phy", phylipText(rows));
    const auto reference =
        quietRun(optionsFor(dir / "a.phy", dir / "exhaustive", SearchEngine::Exhaustive, 1));
    ASSERT_EQ(reference.count(kSupportTableFile), 1u);
    for (int threads : {1, 2, 4}) {
      SCOPED_TRACE(threads);
      const std::string out = dir / ("exact" + std::to_string(threads));
      EXPECT_EQ(quietRun(optionsFor(dir / "a.phy", out, SearchEngine::Exact, threads)), reference);
    }
    const std::string out = dir / "exhaustive4";
    EXPECT_EQ(quietRun(optionsFor(dir / "a.phy", out, SearchEngine::Exhaustive, 4)), reference);
  }
}

// near.tsv: every tree within D of the best, as the search that scores every
// tree finds them, each line's score the tree's own (scored again here).
TEST(SearchChoice, NearTreesAreEveryTreeWithinTheMarginWithTheirScores) {
  TempDir dir("choice-near");
  const auto rows = brenvik::test::randomRows(7, 30, 9);
  spit(dir / "a.phy", phylipText(rows));
  constexpr int kMargin = 3;
  Options o = optionsFor(dir / "a.phy", dir / "out", SearchEngine::Exact, 2);
  o.keepWithin = kMargin;
  o.bootstrap = 0;
  const auto files = quietRun(o);

  brenvik::test::ExactAlignment every(rows);
  every.settings.mode = brenvik::ExactMode::Enumerate;
  every.settings.keepWithin = kMargin;
  const brenvik::ExactResult all = every.run();
  std::string expected;
  for (const brenvik::ExactTree &t : all.trees) {
    expected += std::to_string(t.score) + "\t" + t.form + ";\n";
  }
  // The first two fields of each line of near.tsv.
  std::string got;
  std::istringstream lines(files.at(kNearFile));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    got += line.substr(0, line.rfind('\t')) + "\n";
  }
  EXPECT_EQ(got, expected);
  ASSERT_GT(all.trees.back().score, all.best) << "the fixture should keep trees above the best";

  // The scores as the exhaustive search's scorer gives them.
  const ResultsContents recorded = readResultsFile(dir / "out/results.txt");
  ASSERT_TRUE(recorded.alignment.has_value());
  ASSERT_FALSE(recorded.alignment->near.empty());
  for (const ScoredTree &s : recorded.alignment->near) {
    EXPECT_EQ(scoreOfTree(s.tree, rows, 30), s.score);
  }
  for (const TreeArrays &t : recorded.alignment->trees) {
    EXPECT_EQ(scoreOfTree(t, rows, 30), recorded.alignment->score);
  }
}

// 22 rows, past the exhaustive search's reach: every output, the support of
// every split of the reference tree, the picture.
TEST(SearchChoice, TwentyTwoRowsRunEndToEnd) {
  TempDir dir("choice-22");
  spit(dir / "a.phy", phylipText(brenvik::simulate::simulatedAlignment(22, 400, 4)));
  const ProgramResult r = brenvik::test::runProgram(
      kBrenvik, {"a.phy", "--bootstrap", "10", "--threads", "2", "--svg", "--keep-within", "1"},
      dir / "scratch", dir.str());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto files = filesOf(dir / "a.phy.brenvik");
  for (const char *name :
       {kResultsFile, kBestTreesFile, kBestNewickFile, kDistinctTreesFile, kDistinctNewickFile,
        kSupportTableFile, kSupportNewickFile, kReportFile, kHistorySvgFile, kNearFile}) {
    ASSERT_EQ(files.count(name), 1u) << name;
    EXPECT_FALSE(files.at(name).empty()) << name;
  }
  // A rooted tree of 22 leaves has 20 internal nodes below the root; the
  // splits with two or more sequences on each side are 19 or 18 of them.
  std::istringstream table(files.at(kSupportTableFile));
  int splits = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("pattern", 0) == 0) continue;
    ++splits;
    EXPECT_EQ(line.find('\t'), 22u) << line;  // the pattern: one character per sequence
  }
  EXPECT_GE(splits, 18);
  EXPECT_LE(splits, 19);
  // Every internal node below the root but those next to a single sequence
  // carries its support.
  const std::string &newick = files.at(kSupportNewickFile);
  int labels = 0;
  for (std::size_t k = 0; k + 1 < newick.size(); ++k) {
    if (newick[k] == ')' && std::isdigit(static_cast<unsigned char>(newick[k + 1]))) ++labels;
  }
  EXPECT_GE(labels, splits);
  EXPECT_NE(files.at(kHistorySvgFile).find(">s22<"), std::string::npos);
}

// Ctrl-C during an exact search that cannot finish soon: a clear message, a
// non-zero status, the best trees so far written but marked not proven (the
// results file's record ends "unproven"); --resume can go on.
TEST(SearchChoice, AStoppedExactSearchWritesItsBestMarkedNotProven) {
  TempDir dir("choice-stop");
  // Unrelated sequences: little signal, so the bound prunes little.
  spit(dir / "hard.phy", phylipText(brenvik::test::randomRows(30, 200, 2)));
  brenvik::test::Program run(kBrenvik, {"hard.phy", "--bootstrap", "3", "--threads", "2"},
                             dir / "scratch", dir.str());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ::kill(run.pid(), SIGINT);
  const ProgramResult r = run.finish();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stopped by SIGINT: the alignment's search was cut short; the outputs "
                       "are written from what is done: the alignment's best trees so far (not "
                       "proven optimal"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("and 0 of 3 replicates"), std::string::npos) << r.err;
  const auto files = filesOf(dir / "hard.phy.brenvik");
  EXPECT_EQ(files.count(kBestTreesFile), 1u);
  EXPECT_NE(files.at(kResultsFile).find(" unproven "), std::string::npos);
}

// What an exhaustive search will cost is said from 13 rows on.
TEST(SearchChoice, TheCostOfALargeExhaustiveSearchIsAnnounced) {
  EXPECT_EQ(exhaustiveCostNotice(12, 101, 2), "");
  EXPECT_EQ(exhaustiveCostNotice(14, 101, 2),
            "the exhaustive search of 14 sequences scores 54,174,212 trees: about 36 s per search "
            "on one core, about 30 min for 101 searches on 2 threads, and its tree stores take "
            "about 3 GiB per thread (6 GiB in all); --search exact is usually much faster");
  EXPECT_NE(exhaustiveCostNotice(15, 1, 8).find("316,038,060 trees: about 4 min per search on one "
                                                "core, about 4 min for 1 search on 1 thread"),
            std::string::npos);
}

TEST(SearchChoice, OptionsThatDoNotGoTogetherAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {{"a.phy", "--search", "fast"}, "--search"},
      {{"a.phy", "--keep-within", "2", "--search", "exhaustive"},
       "--keep-within needs --search exact"},
      {{"a.phy", "--keep-within", "2", "--pvm", "--search", "exhaustive"},
       "--keep-within needs --search exact"},
      {{"a.phy", "--keep-within", "2", "--pvm"}, ""},
      {{"a.phy", "--keep-within", "-1"}, "--keep-within needs a whole number from 0 to 1000000"},
      {{"a.phy", "--pvm", "--search", "exhaustive"}, ""},
      {{"a.phy", "--search", "exact", "--pvm"}, ""},
      {{"a.phy", "--keep-within", "4"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    try {
      CommandLine cl = parseCommandLine(c.args);
      validateOptions(cl.options);
      EXPECT_EQ(c.message, "");
      // --pvm keeps the search asked for: exact unless told otherwise.
      const bool exhaustive = std::find(c.args.begin(), c.args.end(), "exhaustive") != c.args.end();
      EXPECT_EQ(cl.options.search, exhaustive ? SearchEngine::Exhaustive : SearchEngine::Exact);
    } catch (const UsageError &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(c.message, "") << e.what();
    }
  }
  // The exhaustive search's reach is checked once the rows are known.
  TempDir dir("choice-reach");
  spit(dir / "a.phy", phylipText(brenvik::test::randomRows(16, 10, 1)));
  const ProgramResult r = brenvik::test::runProgram(kBrenvik, {"a.phy", "--search", "exhaustive"},
                                                    dir / "scratch", dir.str());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the exhaustive search serves alignments of up to 15 sequences and a.phy "
                       "has 16; use --search exact"),
            std::string::npos)
      << r.err;
}

}  // namespace

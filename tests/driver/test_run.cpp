// Whole runs through runBrenvik: identical outputs for any number of threads,
// resuming after an interruption, refusing to mix or replace runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/run_outputs.h"
#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/bootstrap.h"
#include "driver/results/results_file.h"
#include "driver/run/run.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::driver;
using namespace brenvik::test;

// Six rows with many ties, so that replicates often keep several trees.
const std::vector<std::string> kRows = brenvik::test::randomRows(6, 48, 11);

// Fields not set here keep the defaults of Options. The seed is one of them, so two runs built
// here with the same alignment and replicate count draw the same replicates and can be compared
// file by file.
Options optionsFor(const std::string &alignment, const std::string &out, int replicates,
                   int threads) {
  Options o;
  o.alignment = alignment;
  o.out = out;
  o.bootstrap = replicates;
  o.threads = threads;
  return o;
}

// Returns what the run wrote to standard error and, if asked, copies its summary out. GoogleTest
// allows one stderr capture at a time and this one ends only when runBrenvik returns, so use it
// for runs expected to succeed; runs expected to throw go through failureOf.
std::string runQuietly(const Options &o, RunSummary *summary = nullptr) {
  testing::internal::CaptureStderr();
  const RunSummary s = runBrenvik(o);
  if (summary != nullptr) *summary = s;
  return testing::internal::GetCapturedStderr();
}

// Turns an expected exception into text that a test can search. A call that does not throw gives
// "no failure", which holds none of the messages looked for, so an unexpected success fails the
// test too. Only exceptions derived from std::exception are caught.
template <typename F>
std::string failureOf(F &&f) {
  try {
    f();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "no failure";
}

// --svg adds the picture of the first best tree's history; the report holds
// the same picture, every name, and the support of the splits.
TEST(Run, PictureAndReport) {
  TempDir dir("run-picture");
  spit(dir / "six.phy", brenvik::test::phylipText(kRows));
  Options o = optionsFor(dir / "six.phy", dir / "out", 10, 2);
  o.svg = true;
  runQuietly(o);
  const auto files = filesOf(dir / "out");
  ASSERT_EQ(files.count(kHistorySvgFile), 1u);
  ASSERT_EQ(files.count(kReportFile), 1u);
  const std::string &svg = files.at(kHistorySvgFile);
  const std::string &html = files.at(kReportFile);
  // rfind with position 0 can match only at the very start, so this asks that the file begin with
  // the tag, not merely contain it.
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  EXPECT_NE(html.find("<svg"), std::string::npos);
  // Both searches return the first hit, so they agree when the earliest "http" in the page is the
  // SVG namespace name, an identifier that browsers do not load.
  EXPECT_EQ(html.find("http"), html.find("http://www.w3.org/2000/svg"));  // nothing fetched
  const ResultsContents recorded = readResultsFile(dir / "out/results.txt");
  ASSERT_TRUE(recorded.alignment.has_value());
  for (int r = 0; r < 6; ++r) {
    const std::string name = "s" + std::to_string(r + 1);
    // The angle brackets make the name the whole text of an element, so a longer label that merely
    // contains it does not count.
    EXPECT_NE(svg.find(">" + name + "<"), std::string::npos) << name;
    EXPECT_NE(html.find(name), std::string::npos) << name;
  }
  const std::string &table = files.at(kSupportTableFile);
  EXPECT_NE(table.find('\t'), std::string::npos);
}

TEST(Run, WritesEveryOutputAndTheSameOnesForAnyNumberOfThreads) {
  TempDir dir("run-threads");
  spit(dir / "six.phy", brenvik::test::phylipText(kRows));
  RunSummary one;
  // Each thread count gets its own directory, since a run refuses a directory that already holds
  // one. The single-threaded run is the reference for the other two.
  runQuietly(optionsFor(dir / "six.phy", dir / "one", 24, 1), &one);
  runQuietly(optionsFor(dir / "six.phy", dir / "two", 24, 2));
  runQuietly(optionsFor(dir / "six.phy", dir / "three", 24, 3));
  const auto files = filesOf(dir / "one");
  for (const char *name :
       {kResultsFile, kBestTreesFile, kBestNewickFile, kDistinctTreesFile, kDistinctNewickFile,
        kSupportTableFile, kSupportNewickFile, kReportFile, kBootstrapNewickFile, kConsensusFile,
        kBestConsensusFile, kSummaryJsonFile, kLogFile, kUnconstrainedFile, kCladeTableFile,
        kNexusTreesFile}) {
    EXPECT_EQ(files.count(name), 1u) << name;
  }
  // The count matches the sixteen names in the list above, so a new default output has to be added
  // to both places.
  EXPECT_EQ(files.size(), 16u);  // no temporary file left behind; no picture unless asked
  EXPECT_EQ(runOutputsOf(dir / "two"), runOutputsOf(dir / "one"));
  EXPECT_EQ(runOutputsOf(dir / "three"), runOutputsOf(dir / "one"));

  EXPECT_EQ(one.rows, 6);
  EXPECT_EQ(one.columns, 48);
  EXPECT_EQ(one.replicates, 24);
  EXPECT_EQ(one.replicatesSearched, 24);
  EXPECT_EQ(one.replicatesResumed, 0);
  // The tree files hold the alignment's trees, one line each.
  const ResultsContents recorded = readResultsFile(dir / "one/results.txt");
  ASSERT_TRUE(recorded.alignment.has_value());
  EXPECT_EQ(one.bestScore, recorded.alignment->score);
  EXPECT_EQ(one.bestTrees, recorded.alignment->trees.size());
  EXPECT_EQ(std::count(files.at(kBestTreesFile).begin(), files.at(kBestTreesFile).end(), '\n'),
            static_cast<long>(one.bestTrees));
  // A Newick tree ends with a semicolon, so counting those counts trees however the lines are laid
  // out.
  EXPECT_EQ(
      std::count(files.at(kDistinctNewickFile).begin(), files.at(kDistinctNewickFile).end(), ';'),
      static_cast<long>(one.distinctTrees));
  // Rooted trees that differ only in the place of the root are one unrooted tree, so the distinct
  // count can be smaller but never larger.
  EXPECT_LE(one.distinctTrees, one.bestTrees);
  // The finished results file lists the replicates in order.
  ASSERT_EQ(recorded.replicates.size(), 24u);
  for (int k = 0; k < 24; ++k) EXPECT_EQ(recorded.replicates[static_cast<std::size_t>(k)].index, k);
}

// A list cut at --max-trees: 8 identical rows tie all 2,042 duplication
// trees. The lists hold the first trees, the count and the support are
// those of every tree (as an uncut run's), the cut is said in every place a
// warning goes, and the outputs do not depend on the thread count.
TEST(Run, ACutListIsSaidAndCountedWhole) {
  TempDir dir("run-max-trees");
  spit(dir / "same.phy", brenvik::test::phylipText(std::vector<std::string>(8, "ACGTTGCA")));
  // A keepWithin of 1 makes the run write the near-tree list as well, so that its cut can be
  // checked beside that of the best trees.
  auto options = [&](const std::string &out, long long maxTrees, int threads) {
    Options o = optionsFor(dir / "same.phy", dir / out, 3, threads);
    o.keepWithin = 1;
    o.maxTrees = maxTrees;
    return o;
  };
  // The reference run takes the largest limit allowed, which leaves room for all the tied trees.
  runQuietly(options("whole", kMaxMaxTrees, 1));
  RunSummary cut;
  const std::string warnings = runQuietly(options("one", 5, 1), &cut);
  runQuietly(options("two", 5, 2));
  EXPECT_EQ(runOutputsOf(dir / "two"), runOutputsOf(dir / "one"));
  // The summary counts every tied tree, although only 5 of them are kept in the list.
  EXPECT_EQ(cut.bestTrees, 2042u);
  const auto whole = runOutputsOf(dir / "whole");
  const auto one = runOutputsOf(dir / "one");
  EXPECT_EQ(one.at(kSupportTableFile), whole.at(kSupportTableFile));
  // The clades and the root alike; the events' support needs every tree, so
  // a cut run leaves it out and says so.
  auto cladeRows = [](const std::string &text) {
    std::string rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      // Skips comment lines and event rows, the parts in which a cut run may differ. getline
      // strips the newline, so it is put back to keep the rows apart.
      if (line.rfind('#', 0) != 0 && line.rfind("event", 0) != 0) rows += line + "\n";
    }
    return rows;
  };
  EXPECT_EQ(cladeRows(one.at("clades.tsv")), cladeRows(whole.at("clades.tsv")));
  EXPECT_NE(one.at("clades.tsv").find("events' support is left out"), std::string::npos);
  auto lines = [](const std::string &text) { return std::count(text.begin(), text.end(), '\n'); };
  EXPECT_EQ(lines(one.at(kBestTreesFile)), 5);
  EXPECT_EQ(lines(one.at(kNearFile)), 5);
  // Compares the cut list with the same number of bytes from the start of the uncut one: the five
  // trees must be its first five, in the same order.
  EXPECT_EQ(whole.at(kBestTreesFile).substr(0, one.at(kBestTreesFile).size()),
            one.at(kBestTreesFile));
  const std::string said = "the best-tree list is cut at --max-trees 5: 5 kept of 2,042 best trees";
  EXPECT_NE(warnings.find(said), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("near.tsv is cut at --max-trees 5"), std::string::npos) << warnings;
  // Resampling the columns of identical rows gives identical rows again, so each of the 3
  // replicates has the same ties and is cut as well.
  EXPECT_NE(warnings.find("lists of 3 replicates are cut"), std::string::npos) << warnings;
  EXPECT_NE(one.at("summary.json").find(said), std::string::npos);
  // The JSON number is written without the thousands separator that the warning text uses.
  EXPECT_NE(one.at("summary.json").find("\"best_trees_rooted\": 2042"), std::string::npos);
  EXPECT_NE(slurp(dir / "one/brenvik.log").find(said), std::string::npos);
}

TEST(Run, ResumingAnInterruptedRunGivesTheSameOutputs) {
  TempDir dir("run-resume");
  spit(dir / "six.phy", brenvik::test::phylipText(kRows));
  // With the near trees: they come back from the results file alone.
  auto options = [&](const std::string &out) {
    Options o = optionsFor(dir / "six.phy", dir / out, 20, 2);
    o.keepWithin = 2;
    return o;
  };
  runQuietly(options("whole"));
  // The outputs are held in memory as the reference for both resumed runs below.
  const auto whole = runOutputsOf(dir / "whole");
  ASSERT_EQ(whole.count(kNearFile), 1u);

  // An interruption: the outputs never written, the results file ending
  // within the record of the ninth replicate.
  runQuietly(options("cut"));
  const std::string text = slurp(dir / "cut/results.txt");
  std::size_t at = 0;
  for (int line = 0; line < 12 + 1 + 8; ++line) at = text.find('\n', at) + 1;
  spit(dir / "cut/results.txt", text.substr(0, at + 30));
  // With these files gone, the comparison with the whole run can hold only if resuming writes them
  // again.
  for (const char *name : {kBestTreesFile, kBestNewickFile, kSupportTableFile, kNearFile}) {
    std::filesystem::remove(dir / ("cut/" + std::string(name)));
  }

  Options again = options("cut");
  again.resume = true;
  RunSummary resumed;
  const std::string warnings = runQuietly(again, &resumed);
  EXPECT_NE(warnings.find("line 22 was cut short"), std::string::npos) << warnings;
  // Only the eight complete records are taken over. The ninth, cut short, is searched again with
  // the rest: 20 - 8 = 12.
  EXPECT_EQ(resumed.replicatesResumed, 8);
  EXPECT_EQ(resumed.replicatesSearched, 12);
  EXPECT_EQ(runOutputsOf(dir / "cut"), whole);
  EXPECT_NE(slurp(dir / "cut/brenvik.log").find("line 22 was cut short"), std::string::npos);

  // A finished run resumed again searches nothing and changes nothing.
  EXPECT_EQ(runQuietly(again, &resumed), "");
  EXPECT_EQ(resumed.replicatesSearched, 0);
  EXPECT_EQ(runOutputsOf(dir / "cut"), whole);
}

// Each mismatch is tried by itself: the option or file changed for one check is put back before
// the next, so that the message can come from one cause only.
TEST(Run, AResumedRunMustBeTheSameRun) {
  TempDir dir("run-mismatch");
  spit(dir / "six.phy", brenvik::test::phylipText(kRows));
  runQuietly(optionsFor(dir / "six.phy", dir / "out", 5, 1));
  Options o = optionsFor(dir / "six.phy", dir / "out", 5, 1);
  o.resume = true;
  o.seed = 99;
  EXPECT_NE(failureOf([&] { runBrenvik(o); }).find("seed 20240611; this command asks for seed 99"),
            std::string::npos);
  o.seed = kDefaultSeed;
  o.bootstrap = 6;
  EXPECT_NE(failureOf([&] { runBrenvik(o); }).find("replicate count 5"), std::string::npos);
  o.bootstrap = 5;
  std::vector<std::string> changed = kRows;
  // Swaps a single base for another valid one. The path and the size of the alignment stay the
  // same, so only its content can give the change away.
  changed[0][0] = changed[0][0] == 'A' ? 'C' : 'A';
  spit(dir / "six.phy", brenvik::test::phylipText(changed));
  EXPECT_NE(failureOf([&] { runBrenvik(o); }).find("has changed since the run was made"),
            std::string::npos);

  // A damaged record is named, not skipped.
  spit(dir / "six.phy", brenvik::test::phylipText(kRows));
  std::string text = slurp(dir / "out/results.txt");
  // The text searched for, with its trailing space, is 12 characters long and so is its
  // replacement. Only the space after the index changes, and no line moves.
  text.replace(text.find("replicate 3 "), 12, "replicate 3x");
  spit(dir / "out/results.txt", text);
  EXPECT_NE(failureOf([&] { runBrenvik(o); }).find("results.txt: line 17:"), std::string::npos)
      << failureOf([&] { runBrenvik(o); });
}

TEST(Run, AnExistingRunIsReplacedOnlyWhenForced) {
  TempDir dir("run-force");
  spit(dir / "six.phy", brenvik::test::phylipText(kRows));
  Options o = optionsFor(dir / "six.phy", dir / "out", 3, 1);
  runQuietly(o);
  // A file that no run writes, put there to show that --force removes a run's own outputs and
  // nothing else.
  spit(dir / "out/notes.txt", "mine");
  const auto before = filesOf(dir / "out");
  EXPECT_NE(failureOf([&] { runBrenvik(o); }).find("holds a run already; add --force"),
            std::string::npos);
  EXPECT_EQ(filesOf(dir / "out"), before);  // untouched
  o.force = true;
  // Without replicates the new run writes no support table, so one found afterwards would be left
  // over from the first run.
  o.bootstrap = 0;
  runQuietly(o);
  const auto after = filesOf(dir / "out");
  EXPECT_EQ(after.count(kSupportTableFile), 0u);  // no replicates, no support
  EXPECT_EQ(after.at("notes.txt"), "mine");       // not ours: kept
  EXPECT_EQ(after.at(kBestTreesFile), before.at(kBestTreesFile));

  Options nothing = optionsFor(dir / "six.phy", dir / "elsewhere", 3, 1);
  nothing.resume = true;
  EXPECT_NE(failureOf([&] { runBrenvik(nothing); }).find("no run to resume"), std::string::npos);
  // The refusal has to come before the output directory is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  spit(dir / "plain", "x");
  EXPECT_NE(failureOf([&] {
              runBrenvik(optionsFor(dir / "six.phy", dir / "plain", 3, 1));
            }).find("is not a directory"),
            std::string::npos);
}

TEST(Run, ABadAlignmentStopsTheRunBeforeAnyOutput) {
  TempDir dir("run-bad");
  std::vector<std::string> rows = kRows;
  // Row index 2 is the sequence named s3, which the message must give along with the file name.
  rows[2][5] = 'X';
  spit(dir / "bad.phy", brenvik::test::phylipText(rows));
  const std::string message =
      failureOf([&] { runBrenvik(optionsFor(dir / "bad.phy", dir / "out", 3, 1)); });
  EXPECT_NE(message.find("bad.phy"), std::string::npos) << message;
  EXPECT_NE(message.find("s3"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(Run, ReplicatesReadFromAFileCountLikeTheSameReplicatesMadeHere) {
  TempDir dir("run-file");
  spit(dir / "six.phy", brenvik::test::phylipText(kRows));
  runQuietly(optionsFor(dir / "six.phy", dir / "made", 7, 2));
  // The same replicates, written as a file with one header per replicate.
  Alignment a;
  // The names follow the s1, s2 pattern used in the alignment file, so the replicates made here
  // describe the same sequences.
  for (std::size_t k = 0; k < kRows.size(); ++k) a.names.push_back("s" + std::to_string(k + 1));
  a.rows = kRows;
  std::string file;
  // The count of 7 and the default seed are those of the "made" run, so this draws the replicates
  // that run drew for itself.
  for (const Replicate &r : makeBootstrapReplicates(a, 7, kDefaultSeed)) {
    file += brenvik::test::phylipText(r.rows);
  }
  spit(dir / "reps.phy", file);
  Options o = optionsFor(dir / "six.phy", dir / "read", 7, 2);
  // optionsFor has put 7 into bootstrap; clearing this flag marks the number as not asked for, so
  // that the replicates file is the source.
  o.bootstrapGiven = false;
  o.replicates = dir / "reps.phy";
  RunSummary s;
  runQuietly(o, &s);
  EXPECT_FALSE(s.bootstrap);
  EXPECT_EQ(s.replicates, 7);
  // Only files that depend on the replicates' content are compared. results.txt also records where
  // the replicates came from, so it differs between the two runs.
  for (const char *name : {kSupportTableFile, kSupportNewickFile, kBestTreesFile}) {
    EXPECT_EQ(slurp(dir / ("read/" + std::string(name))),
              slurp(dir / ("made/" + std::string(name))))
        << name;
  }
  EXPECT_NE(slurp(dir / "read/results.txt").find("source " + (dir / "reps.phy")),
            std::string::npos);
}

// The summary is filled in by hand, so the exact layout is checked without a search. Resumed and
// searched replicates add up to those done, 40 + 60 = 100; the time gets two decimals and the
// directory a trailing slash.
TEST(Run, SummaryNamesTheRun) {
  RunSummary s;
  s.alignment = "genes.phy";
  s.rows = 7;
  s.columns = 400;
  s.bestScore = 190;
  s.bestTrees = 2;
  s.distinctTrees = 1;
  s.replicates = 100;
  s.replicatesResumed = 40;
  s.replicatesSearched = 60;
  s.seed = 5;
  s.seconds = 1.5;
  s.outDir = "genes.phy.brenvik";
  EXPECT_EQ(summaryText(s),
            "alignment    genes.phy: 7 sequences, 400 columns\n"
            "best score   190\n"
            "best trees   2 rooted, 1 distinct unrooted\n"
            "replicates   100 of 100 done (40 from the earlier run), bootstrap\n"
            "seed         5\n"
            "time         1.50 s\n"
            "outputs      genes.phy.brenvik/\n");
}

}  // namespace

// The results file: its records read back exactly, a torn last line left out,
// any other damage refused with the line named, mismatching runs refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/files.h"
#include "driver/execution/local_search.h"
#include "driver/results/results_file.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::driver;
using namespace brenvik::test;

// The run that the other tests start from. Four rows match the four leaves of the fixture trees,
// and three replicates allow the indices 0 to 2. The path has a space in it, so a reader that
// split the line at spaces would lose its end.
RunParameters fourRowRun() {
  RunParameters p;
  p.input = "/data/genes with space.phy";
  p.inputDigest = digestText({"a", "ACGT"});
  p.format = "phylip";
  p.unknownAsGap = true;
  // The largest 64-bit unsigned value, which a signed integer or a double could not carry through
  // the file unchanged.
  p.seed = 18446744073709551615ULL;
  p.replicates = 3;
  p.rows = 4;
  p.columns = 12;
  return p;
}

std::string sampleText() {
  std::string text = formatHeader(fourRowRun());
  text += formatRecord(result(kAlignmentIndex, 7, {pairsTree(), ladderTree()}));
  text += formatRecord(result(2, 9, {crossTree()}));
  text += formatRecord(result(0, 8, {ladderTree()}));
  return text;
}

// A tree of four leaves has seven nodes. The ladder's parents -1,0,1,0,1,2,2 make node 0 the root;
// its children, listed in pairs, are 3,1 for node 0, 4,2 for node 1 and 5,6 for node 2, then -1,-1
// for each of the leaves 3 to 6.
TEST(ResultsFile, RecordsAndParametersReadBackExactly) {
  const std::string text = sampleText();
  const ResultsContents c = parseResults(text, "results.txt");
  EXPECT_EQ(parameterMismatch(c.parameters, fourRowRun()), "");
  EXPECT_EQ(c.parameters.input, "/data/genes with space.phy");
  EXPECT_EQ(c.parameters.seed, 18446744073709551615ULL);
  EXPECT_TRUE(c.parameters.unknownAsGap);
  ASSERT_TRUE(c.alignment.has_value());
  EXPECT_TRUE(sameResult(*c.alignment, result(kAlignmentIndex, 7, {pairsTree(), ladderTree()})));
  ASSERT_EQ(c.replicates.size(), 2u);
  // Replicates come back in the order of the file, 2 before 0; the parser does not sort them.
  EXPECT_TRUE(sameResult(c.replicates[0], result(2, 9, {crossTree()})));
  EXPECT_TRUE(sameResult(c.replicates[1], result(0, 8, {ladderTree()})));
  EXPECT_EQ(c.tornLine, 0);
  EXPECT_EQ(c.keptBytes, text.size());
  // One record is one line, the tree written as parents/children.
  EXPECT_EQ(formatRecord(result(0, 8, {ladderTree()})),
            "replicate 0 8 1 -1,0,1,0,1,2,2/3,1,4,2,5,6,-1,-1,-1,-1,-1,-1,-1,-1\n");
}

TEST(ResultsFile, ATornLastLineIsLeftOutAndReported) {
  const std::string text = sampleText();
  // Starting at size - 2 steps over the final newline, so the search finds the one that ends the
  // line before. One past it is the first byte of the last record.
  const std::size_t lastStart = text.rfind('\n', text.size() - 2) + 1;
  // The cuts leave one byte of the record, all of it but its newline, and all but its last 20
  // bytes. Even the second counts as torn: a record is complete only with its newline.
  for (std::size_t cut : {lastStart + 1, text.size() - 1, text.size() - 20}) {
    SCOPED_TRACE(cut);
    const ResultsContents c = parseResults(text.substr(0, cut), "results.txt");
    EXPECT_EQ(c.tornLine, 15);  // 12 header lines, alignment, replicate 2, then the cut one
    // The kept length ends just after the last whole line, which is the offset that reopening a
    // file needs.
    EXPECT_EQ(c.keptBytes, lastStart);
    ASSERT_EQ(c.replicates.size(), 1u);
    EXPECT_EQ(c.replicates[0].index, 2);
  }
}

TEST(ResultsFile, DamageIsRefusedNamingTheLine) {
  struct Case {
    std::string from, to;  // replace the first `from` by `to`
    std::string message;
  };
  const std::vector<Case> cases = {
      {"brenvik results 1", "brenvik results 2", "line 1: expected 'brenvik results 1'"},
      {"seed 18446744073709551615", "seed many", "line 8: 'seed' needs a number"},
      {"digest ", "digest x", "line 3: the digest needs 16 hexadecimal digits"},
      {"rows 4\n", "", "line 10: expected 'rows ...'"},
      {"replicate 2 9", "replicate 3 9", "line 14: a replicate index from 0 to 2"},
      {"replicate 2 9", "replicate -1 9", "line 14: a replicate index"},
      {"replicate 2 9 1", "replicate 2 9 2", "line 14: the record announces 2 trees and holds 1"},
      {"replicate 2 9", "replicate 0 9", "line 15: replicate 0 is recorded twice"},
      {"replicate 2 9 1 -1,0,0", "replicate 2 9 1 -1,0,1",
       "line 14: tree 1 is not a tree of 4 leaves"},
      {"replicate 2 9 1 -1,0,0,1,2,1,2/", "replicate 2 9 1 -1,0,0,1,2,1,2|",
       "line 14: tree 1 is not written"},
      {"alignment 7", "alignment x7", "line 13: the score is not a number"},
      {"alignment 7", "tree 7", "line 13: expected a record beginning with"},
      {"replicate 0 8 1 ", "replicate 0 8 1  ",
       "line 15: the record announces 1 trees and holds 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = sampleText();
    const std::size_t at = text.find(c.from);
    // Stops a case whose pattern has dropped out of the sample, for instance after a change of
    // format, before replace is given an invalid position.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    try {
      parseResults(text, "run/results.txt");
      ADD_FAILURE() << "accepted";
    } catch (const ResultsFileError &e) {
      EXPECT_NE(std::string(e.what()).find("run/results.txt: " + c.message), std::string::npos)
          << e.what();
    }
  }
  // A header cut short by an interrupted start is not taken for a torn record.
  const std::string header = formatHeader(fourRowRun());
  // Without its last three bytes the header's final line has no newline. Only records may be torn:
  // with incomplete parameters there is nothing to compare a resumed run with, so this throws.
  EXPECT_THROW(parseResults(header.substr(0, header.size() - 3), "r"), ResultsFileError);
}

TEST(ResultsFile, EveryParameterThatDiffersIsNamed) {
  const RunParameters base = fourRowRun();
  struct Case {
    void (*change)(RunParameters &);
    const char *message;
  };
  // The base is the recorded run and the changed copy is the one asked for, so messages give the
  // recorded value first. The order is held from zero and printed from one: {1, 0, 3, 2} reads
  // 2,1,4,3.
  const std::vector<Case> cases = {
      {[](RunParameters &p) { p.inputDigest = digestText({"b"}); }, "has changed"},
      {[](RunParameters &p) { p.format = "fasta"; },
       "--format phylip; this command asks for --format fasta"},
      {[](RunParameters &p) { p.unknownAsGap = false; }, "--unknown-as-gap yes"},
      {[](RunParameters &p) { p.source = "/r.txt"; }, "replicates from bootstrap"},
      {[](RunParameters &p) { p.seed = 1; },
       "seed 18446744073709551615; this command asks for seed 1"},
      {[](RunParameters &p) { p.replicates = 4; }, "replicate count 3"},
      {[](RunParameters &p) { p.columns = 13; }, "4x12"},
      {[](RunParameters &p) { p.keepWithin = 2; },
       "--keep-within 0; this command asks for --keep-within 2"},
      {[](RunParameters &p) {
         p.order = {1, 0, 3, 2};
       },
       "rows in the alignment's order; this command asks for rows in the order 2,1,4,3 (--order)"},
      // Every difference at once, in one sentence.
      {[](RunParameters &p) {
         p.seed = 1;
         p.replicates = 4;
         p.keepWithin = 2;
       },
       "the run was made with seed 18446744073709551615, replicate count 3 and --keep-within 0; "
       "this command asks for seed 1, replicate count 4 and --keep-within 2"},
  };
  for (const Case &c : cases) {
    // A fresh copy for each case keeps one change from showing up in the next message.
    RunParameters asked = base;
    c.change(asked);
    EXPECT_NE(parameterMismatch(base, asked).find(c.message), std::string::npos)
        << parameterMismatch(base, asked);
  }
}

// The alignment's near trees ride at the end of its record; a file written
// before the search and keep-within lines existed reads with their defaults.
TEST(ResultsFile, NearTreesAndTheHeaderOfEarlierVersions) {
  RunParameters p = fourRowRun();
  p.keepWithin = 3;
  ReplicateResult aligned = result(kAlignmentIndex, 7, {pairsTree()});
  // Near trees must score above the best, here 7. The second, at 10, lies exactly at 7 + 3, the
  // edge of keepWithin.
  aligned.near = {{8, ladderTree()}, {10, crossTree()}};
  const std::string line = formatRecord(aligned);
  // After the word near come the number of near trees and then a score before each tree, so this
  // record goes on with 2, 8 and the ladder's parents.
  EXPECT_EQ(line.find(" near 2 8 -1,0,1,"), line.find(" near "));
  const ResultsContents c = parseResults(formatHeader(p) + line, "r");
  EXPECT_EQ(c.parameters.keepWithin, 3);
  ASSERT_TRUE(c.alignment.has_value());
  EXPECT_TRUE(sameResult(*c.alignment, aligned));
  ASSERT_EQ(c.alignment->near.size(), 2u);
  EXPECT_EQ(c.alignment->near[1].score, 10);
  EXPECT_EQ(c.alignment->near[1].tree.children, crossTree().children);

  // The record holds two near trees with scores 8 and 10. A count of 3 disagrees with them, a
  // score of 7 only equals the best, and a count of 0 contradicts the trees that follow.
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {" near 2 8 ", " near 3 8 "},  // announces 3
      {" near 2 8 ", " near 2 7 "},  // not above the best
      {" near 2 8 ", " near 0 8 "},
  };
  for (const auto &[from, to] : damaged) {
    std::string text = formatHeader(p) + line;
    text.replace(text.find(from), from.size(), to);
    EXPECT_THROW(parseResults(text, "r"), ResultsFileError) << to;
  }
  // Replicates carry no near trees.
  EXPECT_THROW(parseResults(formatHeader(p) + "replicate 0 8 1 -1,0,1,0,1,2,2/3,1,4,2,5,6,-1,-1,"
                                              "-1,-1,-1,-1,-1,-1 near 1 9 x\n",
                            "r"),
               ResultsFileError);

  std::string old = sampleText();
  const std::string added = "keep-within 0\n";
  // The header is now one line shorter and must still parse. The missing value reads as 0, the
  // same as in fourRowRun, so the old file matches that run.
  old.erase(old.find(added), added.size());
  const ResultsContents earlier = parseResults(old, "r");
  EXPECT_EQ(parameterMismatch(earlier.parameters, fourRowRun()), "");
  EXPECT_EQ(earlier.parameters.keepWithin, 0);
  EXPECT_EQ(earlier.replicates.size(), 2u);
}

// An answer not proven optimal carries its lower bound at the end of its
// record (after the near trees); a later record of the same search replaces
// it, while a proven one may be recorded once only.
TEST(ResultsFile, UnprovenAnswersCarryTheirBoundAndMayBeReplaced) {
  RunParameters p = fourRowRun();
  p.keepWithin = 3;
  ReplicateResult aligned = result(kAlignmentIndex, 7, {pairsTree()});
  aligned.near = {{8, ladderTree()}};
  aligned.proven = false;
  aligned.lowerBound = 5;
  ReplicateResult cut = result(1, 9, {crossTree()});
  cut.proven = false;
  // A bound equal to the score is accepted although the answer is not marked proven; 9 is thus the
  // highest bound this record can carry.
  cut.lowerBound = 9;
  const std::string text = formatHeader(p) + formatRecord(aligned) + formatRecord(cut);
  EXPECT_NE(formatRecord(cut).find(" unproven 9\n"), std::string::npos);
  const ResultsContents c = parseResults(text, "r");
  ASSERT_TRUE(c.alignment.has_value());
  EXPECT_FALSE(c.alignment->proven);
  // For an unproven answer this gives the stored bound 5, not the score 7.
  EXPECT_EQ(c.alignment->provenLowerBound(), 5);
  ASSERT_EQ(c.alignment->near.size(), 1u);
  ASSERT_EQ(c.replicates.size(), 1u);
  EXPECT_FALSE(c.replicates[0].proven);

  // Searched again by a resumed run: the later records stand.
  const ResultsContents again =
      parseResults(text + formatRecord(result(kAlignmentIndex, 6, {ladderTree()})) +
                       formatRecord(result(1, 8, {pairsTree()})),
                   "r");
  EXPECT_TRUE(again.alignment->proven);
  EXPECT_EQ(again.alignment->score, 6);
  // Still one entry: the later record took the place of the unproven one and was not added beside
  // it.
  ASSERT_EQ(again.replicates.size(), 1u);
  EXPECT_TRUE(sameResult(again.replicates[0], result(1, 8, {pairsTree()})));
  // Replicate 1 now occurs three times. The first record is unproven and gives way to the second,
  // which is proven, so the third is a duplicate and is refused.
  EXPECT_THROW(parseResults(text + formatRecord(result(1, 8, {pairsTree()})) +
                                formatRecord(result(1, 8, {pairsTree()})),
                            "r"),
               ResultsFileError);

  // Only the replicate's record contains " unproven 9", as the alignment's bound is 5. The bound
  // must be a single number, not negative and not above the score.
  for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
           {" unproven 9", " unproven 10"},  // above the score
           {" unproven 9", " unproven"},
           {" unproven 9", " unproven 9 9"},
           {" unproven 9", " unproven -1"}}) {
    std::string damaged = text;
    damaged.replace(damaged.find(from), from.size(), to);
    EXPECT_THROW(parseResults(damaged, "r"), ResultsFileError) << to;
  }
}

// The inputs are known by their content: the same content at other paths is
// the same run, with a note for each path.
TEST(ResultsFile, InputsAtOtherPathsAreTheSameRunWithANote) {
  const RunParameters base = fourRowRun();
  RunParameters moved = base;
  moved.input = "/elsewhere/genes.phy";
  // The path alone is no mismatch, since the digest is unchanged. The change of path is reported
  // through pathNotes instead.
  EXPECT_EQ(parameterMismatch(base, moved), "");
  EXPECT_EQ(
      pathNotes(base, moved),
      (std::vector<std::string>{"the alignment is read from /elsewhere/genes.phy; the run was made "
                                "from " +
                                base.input + ", with the same content"}));
  EXPECT_TRUE(pathNotes(base, base).empty());
}

TEST(ResultsFile, ReopeningCutsATornLineBeforeAppending) {
  const brenvik::test::TempDir dir("results");
  const std::string path = dir / "results.txt";
  {
    // The inner block ends the writer's life before the file is read and appended to by other
    // means.
    ResultsWriter w = ResultsWriter::create(path, fourRowRun());
    w.append(result(kAlignmentIndex, 7, {pairsTree()}));
    w.append(result(1, 9, {crossTree()}));
    w.close();
  }
  // An interrupted write leaves half a line.
  const std::string text = brenvik::test::slurp(path);
  { std::ofstream(path, std::ios::app) << "replicate 2 8 1 -1,0,"; }
  ResultsContents c = readResultsFile(path);
  EXPECT_EQ(c.tornLine, 15);
  EXPECT_EQ(c.keptBytes, text.size());
  {
    // Passing the kept length drops the half line first. Otherwise the new record would continue
    // it on the same line and both would be unreadable.
    ResultsWriter w = ResultsWriter::reopen(path, c.keptBytes);
    w.append(result(2, 8, {ladderTree()}));
    w.close();
  }
  c = readResultsFile(path);
  EXPECT_EQ(c.tornLine, 0);
  ASSERT_EQ(c.replicates.size(), 2u);
  EXPECT_TRUE(sameResult(c.replicates[1], result(2, 8, {ladderTree()})));

  // The sorted rewrite of a finished run.
  writeSortedResults(
      path, fourRowRun(), result(kAlignmentIndex, 7, {pairsTree()}),
      {result(0, 5, {crossTree()}), result(1, 9, {crossTree()}), result(2, 8, {ladderTree()})});
  // The rewrite replaces the whole file. Had it been appended, the proven replicates 1 and 2 would
  // be recorded twice and this read would throw.
  c = readResultsFile(path);
  ASSERT_EQ(c.replicates.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(c.replicates[static_cast<std::size_t>(k)].index, k);
  // No temporary file may stay beside the results once the rewrite has returned.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ResultsFile, AMissingFileIsAClearError) {
  try {
    // A file that cannot be read throws with its path in the message, so a caller cannot take it
    // for a run without records.
    readResultsFile("/nonexistent/results.txt");
    ADD_FAILURE();
  } catch (const ResultsFileError &e) {
    EXPECT_NE(std::string(e.what()).find("cannot read /nonexistent/results.txt"),
              std::string::npos);
  }
}

}  // namespace

// What a run of the built brenvik tells about what it read: notes and
// warnings on standard error, in the log, summary.json and the report; the
// order file; a resume with other options; usage errors; a stop with no
// replicates asked for.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/programs.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::test;

const std::string kBrenvik = BRENVIK_BIN;

ProgramResult runBrenvik(const std::string &dir, const std::vector<std::string> &args) {
  return runProgram(kBrenvik, args, dir + "/scratch", dir);
}

// U on row 1, N on row 3, names numbered out of order, two equal rows and
// an all-gap row: every note and warning of reading at once.
const std::string kEverything =
    ">Amy2\nACGUACGTAA\n>Amy12\nACGTACGTTA\n>Amy4\nACCTANNTAA\n>Amy5\nACCTACGTAA\n"
    ">Amy7\nACCTACGTAA\n>Amy8\n----------\n";

const std::vector<std::string> kEverythingWarnings = {
    "note: read 1 U as T (RNA is scored as DNA)",
    "note: read 2 N as gaps (--unknown-as-gap)",
    "warning: the rows may not be in chromosome order: the numbers in the names do not increase "
    "down the rows (\"Amy12\" on row 2, then \"Amy4\" on row 3); brenvik takes the rows in "
    "chromosome order, and rows in another order give a wrong tree (some aligners reorder rows by "
    "default); put the rows in chromosome order, or give the order with --order FILE (the names, "
    "one per line, in chromosome order)",
    "warning: sequence \"Amy8\" (row 6) is all gaps: no column places it, so it sits anywhere in "
    "the best trees at no cost",
    "warning: sequences \"Amy5\" and \"Amy7\" (rows 4 and 5) are identical: no column tells them "
    "apart, so trees that differ only in where they sit tie",
};

std::string escapedHtml(std::string text) {
  std::string out;
  for (char c : text) out += c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

}  // namespace

// Each note and warning is given once on standard error as it is met, and
// listed in the log, summary.json and the report, beside the site counts
// (U read as T, N as a gap: 2 variable columns, 1 informative, 12 gaps in 60).
TEST(RunReading, NotesAndWarningsReachEveryRecordOfTheRun) {
  TempDir dir("run-reading-notes");
  spit(dir / "amy.fa", kEverything);
  const ProgramResult r =
      runBrenvik(dir.str(), {"amy.fa", "--bootstrap", "2", "--unknown-as-gap", "--out", "run"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string stderrLines;
  for (const std::string &w : kEverythingWarnings) stderrLines += "brenvik: " + w + "\n";
  EXPECT_EQ(r.err, stderrLines);

  const std::string sites = "10 columns, 2 variable, 1 parsimony-informative, 20.0% gaps";
  std::string logPart = "sites:     " + sites + "\nwarnings:\n";
  for (const std::string &w : kEverythingWarnings) logPart += "  " + w + "\n";
  EXPECT_NE(slurp(dir / "run/brenvik.log").find(logPart), std::string::npos)
      << slurp(dir / "run/brenvik.log");

  const auto summary = nlohmann::json::parse(slurp(dir / "run/summary.json"));
  EXPECT_EQ(summary["alignment"]["variable_sites"], 2);
  EXPECT_EQ(summary["alignment"]["informative_sites"], 1);
  EXPECT_DOUBLE_EQ(summary["alignment"]["gap_fraction"].get<double>(), 0.2);
  EXPECT_EQ(summary["warnings"].get<std::vector<std::string>>(), kEverythingWarnings);

  const std::string report = slurp(dir / "run/report.html");
  EXPECT_NE(report.find(sites), std::string::npos);
  for (const std::string &w : kEverythingWarnings) {
    EXPECT_NE(report.find(escapedHtml(w)), std::string::npos) << w;
  }
}

// An alignment read as written gives no note and an empty warnings list;
// a protein alignment is refused as such before anything is written.
TEST(RunReading, PlainDnaIsQuietAndProteinIsRefused) {
  TempDir dir("run-reading-quiet");
  spit(dir / "plain.fa", ">a1\nAACGT\n>a2\nACCGT\n>a3\nCAGGT\n>a4\nCCGTA\n");
  const ProgramResult r = runBrenvik(dir.str(), {"plain.fa", "--bootstrap", "1", "--out", "run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto summary = nlohmann::json::parse(slurp(dir / "run/summary.json"));
  EXPECT_TRUE(summary["warnings"].empty()) << summary["warnings"];

  spit(dir / "protein.fa", ">a\nMKVLAT\n>b\nMKILAT\n");
  const ProgramResult refused = runBrenvik(dir.str(), {"protein.fa", "--out", "p"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("this looks like protein: brenvik scores DNA"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "p"));
}

// --order searches the rows in the file's order: the run equals the run of
// the alignment with its rows moved into that order (same name, so the
// same outputs), but for the results file's digest of what was read and its
// order line. The numbering warning is not given: the order is known.
TEST(RunReading, AnOrderFileGivesTheRunOfTheReorderedAlignment) {
  TempDir dir("run-reading-order");
  const std::vector<std::string> rows = randomRows(6, 40, 23);
  const std::vector<std::string> names = {"Amy1", "Amy2", "Amy3", "Amy4", "Amy5", "Amy6"};
  const std::vector<int> shuffled = {2, 0, 5, 1, 4, 3};  // the rows as an aligner left them
  std::string aligned, inOrder, orderFile;
  for (int r : shuffled) aligned += ">" + names[r] + "\n" + rows[r] + "\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    inOrder += ">" + names[r] + "\n" + rows[r] + "\n";
    orderFile += names[r] + "\n";
  }
  std::filesystem::create_directories(dir / "given");
  std::filesystem::create_directories(dir / "moved");
  spit(dir / "given/amy.fa", aligned);
  spit(dir / "given/order.txt", orderFile);
  spit(dir / "moved/amy.fa", inOrder);
  const std::vector<std::string> run = {"amy.fa", "--bootstrap", "5", "--out", "run"};
  std::vector<std::string> ordered = run;
  ordered.insert(ordered.end(), {"--order", "order.txt"});
  const ProgramResult withOrder = runBrenvik(dir / "given", ordered);
  ASSERT_EQ(withOrder.status, 0) << withOrder.err;
  EXPECT_EQ(withOrder.err, "");
  ASSERT_EQ(runBrenvik(dir / "moved", run).status, 0);

  auto given = runOutputsOf(dir / "given/run");
  auto moved = runOutputsOf(dir / "moved/run");
  // The results file: the header differs (digest, order line); the records
  // of the searches are the same.
  const std::string givenResults = given["results.txt"], movedResults = moved["results.txt"];
  EXPECT_NE(givenResults.find("\norder 2,4,1,6,5,3\n"), std::string::npos) << givenResults;
  EXPECT_EQ(givenResults.substr(givenResults.find("\nalignment ")),
            movedResults.substr(movedResults.find("\nalignment ")));
  given.erase("results.txt");
  moved.erase("results.txt");
  EXPECT_EQ(given, moved);
  EXPECT_NE(slurp(dir / "given/run/brenvik.log").find(", rows in the order of order.txt"),
            std::string::npos);

  // A resume with the same order goes on; without it, the change is named.
  std::vector<std::string> resumed = ordered;
  resumed.push_back("--resume");
  EXPECT_EQ(runBrenvik(dir / "given", resumed).status, 0);
  std::vector<std::string> unordered = run;
  unordered.push_back("--resume");
  const ProgramResult changed = runBrenvik(dir / "given", unordered);
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find("the run was made with rows in the order 2,4,1,6,5,3 (--order); this "
                             "command asks for rows in the alignment's order"),
            std::string::npos)
      << changed.err;
}

// A faulty order file is refused by name before anything is written.
TEST(RunReading, AFaultyOrderFileIsRefusedByName) {
  TempDir dir("run-reading-order-faults");
  spit(dir / "amy.fa", ">Amy2\nAACGT\n>Amy12\nACCGT\n>Amy4\nCAGGT\n");
  struct Case {
    std::string order;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Amy2\nAmy4\n",
       "brenvik: order.txt:2: the order file ends without \"Amy12\" (row 2 of the alignment); it "
       "must list every sequence once\n"},
      {"Amy2\nAmy4\nAmy21\n",
       "brenvik: order.txt:3: the name \"Amy21\" is not a sequence of the alignment; the order "
       "file lists the alignment's names, one per line\n"},
      {"Amy2\nAmy4\nAmy2\nAmy12\n",
       "brenvik: order.txt:3: the name \"Amy2\" is given twice (lines 1 and 3); each sequence "
       "stands once\n"},
  };
  for (const Case &c : cases) {
    spit(dir / "order.txt", c.order);
    const ProgramResult r = runBrenvik(dir.str(), {"amy.fa", "--order", "order.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir / "amy.fa.brenvik"));
  }
}

// A resume with other options names every one that differs in one message.
TEST(RunReading, AResumeWithOtherOptionsNamesEveryChange) {
  TempDir dir("run-reading-resume");
  spit(dir / "four.fa", ">a\nAACGT\n>b\nACCGT\n>c\nCAGGT\n>d\nCCGTA\n");
  ASSERT_EQ(
      runBrenvik(dir.str(), {"four.fa", "--bootstrap", "3", "--seed", "5", "--out", "run"}).status,
      0);
  const ProgramResult r = runBrenvik(dir.str(), {"four.fa", "--bootstrap", "4", "--seed", "6",
                                                 "--keep-within", "1", "--out", "run", "--resume"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the run was made with seed 5, replicate count 3 and --keep-within 0; "
                       "this command asks for seed 6, replicate count 4 and --keep-within 1"),
            std::string::npos)
      << r.err;
}

// A usage error points to the help and the manual page.
TEST(RunReading, UsageErrorsPointToTheHelpAndTheManualPage) {
  TempDir dir("run-reading-usage");
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{"a.fa", "--bootstrp", "5"}, {}}) {
    const ProgramResult r = runBrenvik(dir.str(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(" (see brenvik --help, or the manual page brenvik(1))\n"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(runBrenvik(dir.str(), {"a.fa", "--bootstrp", "5"}).err,
            "brenvik: unknown option --bootstrp: did you mean --bootstrap? (see brenvik --help, "
            "or the manual page brenvik(1))\n");
}

// A run of the alignment alone, stopped by a signal, says the alignment's
// search is what is left, not "0 of 0 replicates".
TEST(RunReading, AStopWithNoReplicatesNamesTheAlignmentsSearch) {
  TempDir dir("run-reading-stop");
  std::string text;
  const std::vector<std::string> rows = randomRows(16, 400, 3);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    text += ">s" + std::to_string(r + 1) + "\n" + rows[r] + "\n";
  }
  spit(dir / "big.fa", text);
  const DefaultStopSignals signals;
  Program running(kBrenvik, {"big.fa", "--bootstrap", "0", "--threads", "1", "--out", "run"},
                  dir / "scratch", dir.str());
  for (int k = 0; k < 20000 && !std::filesystem::exists(dir / "run/results.txt"); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::kill(running.pid(), SIGINT), 0);
  const ProgramResult stopped = running.finish();
  ASSERT_EQ(stopped.status, 1) << stopped.err;
  EXPECT_EQ(stopped.err.find("0 of 0"), std::string::npos) << stopped.err;
  const std::string ending =
      "and no replicates, none being asked for; add --resume to the same command to go on\n";
  ASSERT_GE(stopped.err.size(), ending.size());
  EXPECT_EQ(stopped.err.substr(stopped.err.size() - ending.size()), ending) << stopped.err;
  EXPECT_EQ(stopped.err.rfind("brenvik: stopped by SIGINT", 0), 0u) << stopped.err;
}

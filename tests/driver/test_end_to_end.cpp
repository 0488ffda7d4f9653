// The built brenvik, run as a user runs it: outputs on the bundled examples,
// one-line messages and non-zero status for bad input and bad options,
// refusal to replace a run, and resuming after the process was killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "common/task_output.h"

namespace {

using namespace brenvik::test;

const std::string kBrenvik = BRENVIK_BIN;
const std::string kExamples = BRENVIK_EXAMPLES;

ProgramResult brenvik(const TempDir &dir, const std::vector<std::string> &args) {
  return runProgram(kBrenvik, args, dir / "scratch", dir.str());
}

bool oneLine(const std::string &text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(EndToEnd, TheExamplesGiveTheirSimulatedHistories) {
  TempDir dir("e2e-examples");
  for (const char *name : {"tandem6.fasta", "tandem7.phy", "tandem9.aln"}) {
    SCOPED_TRACE(name);
    const std::string stem = std::filesystem::path(name).stem().string();
    // Default output directory: named after the file, in the current directory.
    const ProgramResult r = brenvik(dir, {kExamples + "/" + name, "--bootstrap", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // not a terminal: no progress bar
    const std::string out = dir / (std::string(name) + ".brenvik");
    for (const char *part : {"sequences", "best score", "rooted", "distinct unrooted",
                             "10 of 10 done", "seed         20240611", "time"}) {
      EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
    // The simulated history is one of the best trees (their branch lengths aside).
    const std::string history = slurp(kExamples + "/" + stem + ".history.nwk");
    const std::string best =
        std::regex_replace(slurp(out + "/best.nwk"), std::regex(":[0-9]+"), "");
    EXPECT_NE(("\n" + best).find("\n" + history), std::string::npos) << best;
    EXPECT_NE(slurp(out + "/support.tsv").find("pattern\tsupport\tsequences\n"), std::string::npos);
  }
}

TEST(EndToEnd, BadInputEndsWithOneLineAndStatusOne) {
  TempDir dir("e2e-bad");
  spit(dir / "bad.fa", ">a\nACGT\n>b\nACXT\n>c\nACGA\n");
  spit(dir / "short.phy", "3 4\na ACGT\nb ACG\nc ACGA\n");
  spit(dir / "ok.fa", ">a\nACGT\n>b\nACTT\n>c\nACGA\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string part;
  };
  const std::vector<Case> cases = {
      {{"bad.fa"}, 1, "bad.fa:4:"},
      {{"short.phy"}, 1, "short.phy"},
      {{"missing.fa"}, 1, "missing.fa: cannot open"},
      {{"ok.fa", "--replicates", "missing.txt"}, 1, "missing.txt"},
      {{"ok.fa", "--bootstrap", "ten"}, 2, "--bootstrap needs a whole number"},
      {{"ok.fa", "--frobnicate"}, 2, "--frobnicate"},
      {{}, 2, "ALIGNMENT is required"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramResult r = brenvik(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(oneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind("brenvik: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.fa.brenvik"));
  // The character, its sequence and its column are named.
  const ProgramResult r = brenvik(dir, {"bad.fa"});
  EXPECT_NE(r.err.find("'X'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("column 3"), std::string::npos) << r.err;
}

// A failure that the tree module detects (here: memory for its tree stores,
// under an address-space limit that a 12-row search passes) ends the run like
// every other failure: one line on standard error and status 1, not the
// module's own text on standard output.
TEST(EndToEnd, AModuleFailureEndsWithOneLineOnStandardError) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
  TempDir dir("e2e-module-failure");
  std::mt19937 random(12);
  std::vector<std::string> rows(12);
  for (char &c : (rows[0] = std::string(300, 'A'))) c = "ACGT"[random() % 4];
  for (std::size_t k = 1; k < rows.size(); ++k) {
    rows[k] = rows[k - 1];
    for (char &c : rows[k]) c = random() % 5 == 0 ? "ACGT"[random() % 4] : c;
  }
  spit(dir / "twelve.phy", phylipText(rows));
  const ProgramResult r = runProgram("/bin/sh",
                                     {"-c", "ulimit -v 110000 && exec \"$0\" \"$@\"", kBrenvik,
                                      "twelve.phy", "--search", "exhaustive"},
                                     dir / "scratch", dir.str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brenvik: out of memory\n");
  EXPECT_EQ(r.out, "");
}

// Under a limit on memory that leaves room for only some of the threads
// asked for (each takes a stack), a run goes on with those that started and
// gives the outputs of any other run; with less room still it ends with one
// line, as at every failure. Never a crash: a thread that could not start,
// or whose search ran out of memory, once ended the process.
TEST(EndToEnd, UnderAMemoryLimitARunEndsWithItsOutputsOrOneLine) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits allow";
  TempDir dir("e2e-memory-limit");
  const std::string alignment = kExamples + "/tandem9.aln";
  ASSERT_EQ(
      brenvik(dir, {alignment, "--bootstrap", "20", "--threads", "2", "--out", "free"}).status, 0);
  const auto expected = runOutputsOf(dir / "free");
  int completed = 0;
  for (const char *limit : {"150000", "300000", "450000", "700000"}) {
    SCOPED_TRACE(std::string("ulimit -v ") + limit);
    const std::string out = std::string("limited-") + limit;
    const ProgramResult r =
        runProgram("/bin/sh",
                   {"-c", std::string("ulimit -v ") + limit + " && exec \"$0\" \"$@\"", kBrenvik,
                    alignment, "--bootstrap", "20", "--threads", "64", "--out", out},
                   dir / "scratch", dir.str());
    if (r.status == 0) {
      ++completed;
      EXPECT_EQ(runOutputsOf(dir / out), expected);
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err, "brenvik: out of memory\n");
    }
  }
  // 64 threads' stacks (8 MiB each) and memory arenas do not all fit below
  // these limits: the runs that completed went on with fewer threads.
  EXPECT_GT(completed, 0);
}

TEST(EndToEnd, ARunIsNotReplacedWithoutForce) {
  TempDir dir("e2e-force");
  const std::string aln = kExamples + "/tandem6.fasta";
  ASSERT_EQ(brenvik(dir, {aln, "--bootstrap", "3", "--out", "run"}).status, 0);
  const auto before = filesOf(dir / "run");
  const ProgramResult again = brenvik(dir, {aln, "--bootstrap", "5", "--out", "run"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "brenvik: run holds a run already; add --force to replace it or --resume "
            "to continue it\n");
  EXPECT_EQ(filesOf(dir / "run"), before);
  const ProgramResult forced = brenvik(dir, {aln, "--bootstrap", "5", "--out", "run", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.out.find("5 of 5 done"), std::string::npos);
}

TEST(EndToEnd, HelpAndVersion) {
  TempDir dir("e2e-help");
  const ProgramResult help = brenvik(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: brenvik [OPTIONS] ALIGNMENT"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const ProgramResult version = brenvik(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("brenvik ", 0), 0u);
}

// The search's own lines go to standard error, away from the summary, at a
// readable rate (here: the first and the last count of each search, and
// each new best score).
TEST(EndToEnd, VerboseShowsTheSearchLinesOfEachReplicate) {
  TempDir dir("e2e-verbose");
  spit(dir / "four.fa", ">a\nAAC\n>b\nACC\n>c\nCAG\n>d\nCCG\n");
  const ProgramResult r = brenvik(dir, {"four.fa", "--bootstrap", "2", "--verbose", "--threads",
                                        "2", "--search", "exhaustive"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *part :
       {"[alignment] arbre 1 (numleaves=4)\n", "[alignment] arbre 6 (numleaves=4)\n",
        "[replicate 0] arbre 6 (numleaves=4)\n", "[replicate 1] p="}) {
    EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
  }
  EXPECT_EQ(r.out.find("arbre"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("arbre 3 "), std::string::npos) << r.err;
}

TEST(EndToEnd, AKilledRunResumesToTheSameOutputs) {
  TempDir dir("e2e-kill");
  const std::string aln = kExamples + "/tandem7.phy";
  const std::vector<std::string> common = {aln, "--bootstrap", "1500", "--seed",
                                           "3", "--threads",   "2"};
  std::vector<std::string> whole = common;
  whole.insert(whole.end(), {"--out", "whole"});
  ASSERT_EQ(brenvik(dir, whole).status, 0);

  std::vector<std::string> cut = common;
  cut.insert(cut.end(), {"--out", "cut"});
  brenvik::test::Program running(kBrenvik, cut, dir / "scratch-cut", dir.str());
  // Kill it once some replicates are on disk (or let it end, if it is quicker).
  const std::string results = dir / "cut/results.txt";
  for (int k = 0; k < 3000; ++k) {
    const std::string text = slurp(results);
    if (std::count(text.begin(), text.end(), '\n') > 40) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(running.pid(), SIGKILL);
  running.finish();

  std::vector<std::string> resume = cut;
  resume.push_back("--resume");
  const ProgramResult r = brenvik(dir, resume);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1500 of 1500 done"), std::string::npos) << r.out;
  EXPECT_EQ(runOutputsOf(dir / "cut"), runOutputsOf(dir / "whole"));
}

}  // namespace

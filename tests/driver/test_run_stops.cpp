// Runs that stop before their end, and what they leave: a signal to an
// in-process run, setup errors found before anything is written, a resume
// from a copy of the alignment at another path; and the inputs a run takes
// from standard input and gzip files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::test;

const std::string kBrenvik = BRENVIK_BIN;
const std::string kFormats = std::string(BRENVIK_DRIVER_TEST_DATA) + "/formats/";

ProgramResult runBrenvik(const TempDir &dir, const std::vector<std::string> &args) {
  return runProgram(kBrenvik, args, dir / "scratch", dir.str());
}

}  // namespace

// SIGINT or SIGTERM to a run in this process: the searches stop, every
// finished replicate stays in results.txt, the message says how many and
// to add --resume, the status is 1; --resume then ends with the outputs of
// an undisturbed run.
TEST(RunStops, ASignalStopsAnInProcessRunAndResumeFinishesIt) {
  TempDir dir("run-stops-signal");
  spit(dir / "ten.phy", brenvik::test::phylipText(brenvik::test::randomRows(10, 120, 7)));
  const std::vector<std::string> common = {"ten.phy", "--bootstrap", "40", "--threads", "2"};
  std::vector<std::string> whole = common;
  whole.insert(whole.end(), {"--out", "whole"});
  ASSERT_EQ(runBrenvik(dir, whole).status, 0);

  const DefaultStopSignals signals;
  for (const auto &[sig, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    const std::string out = std::string("cut-") + name;
    std::vector<std::string> cut = common;
    cut.insert(cut.end(), {"--out", out});
    Program running(kBrenvik, cut, dir / "scratch-cut", dir.str());
    int seen = 0;
    for (int k = 0; k < 20000 && seen < 2; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      seen = recordedReplicates(dir / (out + "/results.txt"));
    }
    ASSERT_EQ(::kill(running.pid(), sig), 0);
    const ProgramResult stopped = running.finish();
    ASSERT_EQ(stopped.status, 1) << stopped.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        stopped.err, m,
        std::regex(
            std::string("^brenvik: stopped by ") + name +
            "(: [^;\n]*; it is dropped)?; the outputs are written from what is done: ([0-9]+) "
            "of 40 replicates \\(kept in " +
            out +
            "/results.txt\\); add --resume to the same command to search the other ([0-9]+)\n$")))
        << stopped.err;
    const int kept = std::stoi(m[2].str());
    EXPECT_EQ(kept, recordedReplicates(dir / (out + "/results.txt")));
    EXPECT_GE(kept, seen);
    EXPECT_LT(kept, 40);
    EXPECT_EQ(std::stoi(m[3].str()), 40 - kept);

    std::vector<std::string> resume = cut;
    resume.push_back("--resume");
    const ProgramResult resumed = runBrenvik(dir, resume);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.out.find("40 of 40 done (" + std::to_string(kept) + " from the earlier run)"),
              std::string::npos)
        << resumed.out;
    EXPECT_EQ(brenvik::test::runOutputsOf(dir / out), brenvik::test::runOutputsOf(dir / "whole"));
  }
}

// What can be checked is checked before the output directory is made: a
// run that did nothing leaves nothing behind.
TEST(RunStops, SetupErrorsLeaveNothingBehind) {
  TempDir dir("run-stops-setup");
  spit(dir / "four.fa", ">a\nAAC\n>b\nACC\n>c\nCAG\n>d\nCCG\n");
  spit(dir / "replicates.phy", "4 3\na AAC\nb ACC\nc CAG\nd CCX\n");
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases = {
      {"missing hostfile",
       {"/usr/bin/env", "PVM_ALLOW_ROOT=1", kBrenvik, "four.fa", "--pvm", "--hostfile", "nohosts"},
       "brenvik: nohosts: cannot open the hostfile: No such file or directory\n"},
      {"missing replicate file",
       {kBrenvik, "four.fa", "--replicates", "none.phy"},
       "brenvik: none.phy: cannot open: No such file or directory\n"},
      {"invalid replicate file",
       {kBrenvik, "four.fa", "--replicates", "replicates.phy"},
       "brenvik: replicates.phy:5: replicate 1: sequence \"d\", column 3: character 'X' cannot be "
       "scored (expected A, C, G, T or -)\n"},
  };
  // The refusal of root concerns root only (CI runs as root).
  if (::geteuid() == 0) {
    cases.push_back({"root without PVM_ALLOW_ROOT",
                     {"/usr/bin/env", "-u", "PVM_ALLOW_ROOT", kBrenvik, "four.fa", "--pvm"},
                     "brenvik: PVM refuses to run as root: run as an ordinary user, or set "
                     "PVM_ALLOW_ROOT=1 to accept the risk\n"});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args(c.args.begin() + 1, c.args.end());
    const ProgramResult r = runProgram(c.args[0], args, dir / "scratch", dir.str());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir / "four.fa.brenvik"));
  }
}

// --resume knows the alignment by its content: a copy at another path
// continues the run, with a note.
TEST(RunStops, ResumeFromACopyOfTheAlignmentElsewhere) {
  TempDir dir("run-stops-copy");
  spit(dir / "four.fa", ">a\nAAC\n>b\nACC\n>c\nCAG\n>d\nCCG\n");
  ASSERT_EQ(runBrenvik(dir, {"four.fa", "--bootstrap", "3", "--out", "run"}).status, 0);
  std::filesystem::create_directories(dir / "moved");
  spit(dir / "moved/four.fa", slurp(dir / "four.fa"));
  const ProgramResult r =
      runBrenvik(dir, {"moved/four.fa", "--bootstrap", "3", "--out", "run", "--resume"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "brenvik: note: the alignment is read from " + dir / "moved/four.fa" +
                       "; the run was made from " + dir / "four.fa" + ", with the same content\n");
  spit(dir / "moved/four.fa", ">a\nAAC\n>b\nACC\n>c\nCAG\n>d\nCCA\n");
  const ProgramResult changed =
      runBrenvik(dir, {"moved/four.fa", "--bootstrap", "3", "--out", "run", "--resume"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find("its content differs"), std::string::npos) << changed.err;
}

// The alignment from standard input ("-") and from a gzip file gives the
// run of the plain file.
TEST(RunStops, StandardInputAndGzipReadAsTheFile) {
  TempDir dir("run-stops-sources");
  const ProgramResult plain =
      runBrenvik(dir, {kFormats + "biopython.aln", "--bootstrap", "2", "--out", "plain"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const ProgramResult gz =
      runBrenvik(dir, {kFormats + "biopython.aln.gz", "--bootstrap", "2", "--out", "gz"});
  ASSERT_EQ(gz.status, 0) << gz.err;
  const ProgramResult piped = Program(kBrenvik, {"-", "--bootstrap", "2", "--out", "piped"},
                                      dir / "scratch", dir.str(), kFormats + "biopython.aln.gz")
                                  .finish();
  ASSERT_EQ(piped.status, 0) << piped.err;
  for (const char *file : {"best.nwk", "support.tsv"}) {
    EXPECT_EQ(slurp(dir / (std::string("gz/") + file)),
              slurp(dir / (std::string("plain/") + file)));
    EXPECT_EQ(slurp(dir / (std::string("piped/") + file)),
              slurp(dir / (std::string("plain/") + file)));
  }
}

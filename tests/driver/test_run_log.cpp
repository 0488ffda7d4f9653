// The run log's pieces: a command line the shell reads back word for word,
// dates, and the log's facts and warnings.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/run_outputs.h"
#include "driver/output/run_log.h"

namespace {

using namespace brenvik::driver;

// The words a POSIX shell makes of `line` (each printed on a line of its own).
std::vector<std::string> shellWords(const std::string &line) {
  brenvik::test::TempDir dir("shellwords");
  const std::string script = dir / "words.sh";
  // The line goes in unquoted, so the shell itself splits it and strips its quoting; "$w" in
  // quotes then keeps spaces and prints an empty word as an empty line.
  brenvik::test::spit(script, "for w in " + line + "; do printf '%s\\n' \"$w\"; done\n");
  std::FILE *p = ::popen(("sh " + script).c_str(), "r");
  std::string out;
  char buf[256];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  std::vector<std::string> words;
  // A word counts only once its newline is found: an empty line yields an empty word, and nothing
  // is added after the last newline. A word holding a newline would come back as two.
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
       start = end + 1) {
    words.push_back(out.substr(start, end - start));
  }
  return words;
}

TEST(RunLog, CommandLineReadsBackWordForWord) {
  const std::vector<std::string> args = {
      "brenvik", "my genes.fasta", "--out", "it's here", "--seed",         "7",
      "$HOME",   "a*b;c",          "",      "x\"y\\z",   "--format=phylip"};
  const std::string line = commandLineText(args);
  // 8 characters for the program and its space, 16 for the quoted name, 2 for the start of the
  // next word: 26.
  EXPECT_EQ(line.substr(0, 26), "brenvik 'my genes.fasta' -");
  EXPECT_NE(line.find(" --seed 7 "), std::string::npos);  // plain words stay bare
  EXPECT_NE(line.find(" --format=phylip"), std::string::npos);
  EXPECT_NE(line.find(" '' "), std::string::npos);  // the empty word
  EXPECT_EQ(shellWords(line), args);
}

TEST(RunLog, HoldsEveryFactAndWarning) {
  RunLog log;
  log.version = "0.1.0";
  log.commandLine = "brenvik x.phy --threads 2";
  log.started = WallClock::from_time_t(1765793103);
  // The clock times differ by 75 s while the seconds field below holds 75.25, so the expected time
  // line cannot come from their difference.
  log.ended = log.started + std::chrono::seconds(75);
  log.execution = "2 threads in this process";
  log.kernel = scoringKernelName(false);
  log.input = "x.phy: PHYLIP, 5 sequences, 40 columns";
  log.warnings = {"first warning", "second warning"};
  log.summary = "best score   12\n";
  log.seconds = 75.25;
  const std::string text = runLogText(log);
  for (const std::string &part :
       {std::string("brenvik 0.1.0\n"), std::string("command:   brenvik x.phy --threads 2\n"),
        "started:   " + dateText(log.started) + "\n", "ended:     " + dateText(log.ended) + "\n",
        std::string("time:      75.25 s\n"), std::string("running:   2 threads in this process\n"),
        "kernel:    " + log.kernel + "\n",
        std::string("input:     x.phy: PHYLIP, 5 sequences, 40 columns\n"),
        std::string("warnings:\n  first warning\n  second warning\n"),
        std::string("summary:\nbest score   12\n")}) {
    // Each part is searched for on its own, so the order of the parts is not checked; the two
    // warnings share one part, which fixes theirs.
    EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
  }
  EXPECT_TRUE(log.kernel == "AVX-512" || log.kernel == "AVX2" || log.kernel == "portable");
  // With true, AVX-512 is no longer an accepted answer.
  EXPECT_TRUE(scoringKernelName(true) == "AVX2" || scoringKernelName(true) == "portable");
  log.warnings.clear();
  EXPECT_NE(runLogText(log).find("warnings:  none\n"), std::string::npos);
}

TEST(RunLog, DatesCarryTheirOffset) {
  const std::string d = dateText(WallClock::from_time_t(0));
  // This must stop the test on a wrong size, since the sign is read at index 20: 10 characters of
  // date, a space, 8 of time, a space.
  ASSERT_EQ(d.size(), 25u) << d;  // YYYY-MM-DD HH:MM:SS +HHMM
  EXPECT_TRUE(d[20] == '+' || d[20] == '-') << d;
}

}  // namespace

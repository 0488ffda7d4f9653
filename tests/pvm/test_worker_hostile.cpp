// brenvik_slave against hostile dataset messages, through a real PVM daemon:
// counts out of range, rows missing, too long, too short or holding
// characters that cannot be scored, and items of the wrong type. For each
// case the worker's whole output and its result messages are checked; the
// test parent notices the worker's end through PVM and waits with a bound.
//
// In the sanitizer build the spawned worker is the sanitized one, and any
// report it writes (its standard error is captured with its output) fails
// the case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/task_output.h"
#include "tree/tree.h"
#include "worker_parent.h"

using brenvik::test::packDataset;
using brenvik::test::runWorker;
using brenvik::test::sanitizerReportsIn;
using brenvik::test::withoutTaskIds;
using brenvik::test::WorkerRun;

namespace {

const std::string kWorker = BRENVIK_SLAVE_PATH;
// Bound on one worker's life: every case ends within a second when sound.
constexpr int kBoundSeconds = 60;

void packCounts(int nbSpecies, int seqLength, int numSets) {
  int counts[3] = {nbSpecies, seqLength, numSets};
  for (int &c : counts) pvm_pkint(&c, 1, 1);
}

void packStrings(const std::vector<std::string> &strings) {
  for (const auto &s : strings) pvm_pkstr(const_cast<char *>(s.c_str()));
}

std::string refusal(const std::string &what) {
  return "brenvik_slave: dataset message: " + what + "\n";
}

std::string outOfRangeRows(long long n) {
  return refusal("nb_species is " + std::to_string(n) + "; the search serves 2 to " +
                 std::to_string(kMaxSearchRows) + " rows");
}

// The bad-character ending: the alignment, one key read, then the message
// naming the character, its row and column and its neighbours (a blank
// outside the row or for a zero byte), with no line end.
std::string badCharacter(const std::vector<std::string> &rows, char c, int row, int pos,
                         char before, char after) {
  std::string out;
  for (const auto &r : rows) out += r + "\n";
  out += std::string(1, c) + ": mauvais caractere! (node=" + std::to_string(row) +
         ", pos=" + std::to_string(pos) + " (entre " + before + " et " + after + "))";
  return out;
}

struct Served {
  int minpars;
  int nbTrees;
};

struct HostileCase {
  const char *name;
  std::function<void()> pack;
  std::string output;           // the worker's whole output, task ids left out
  std::vector<Served> results;  // the result messages, in order
};

class WorkerHostileTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PVM_TMP") == nullptr)
      GTEST_SKIP() << "no private PVM daemon (run through ctest)";
  }

  static void expectCase(const HostileCase &c) {
    SCOPED_TRACE(c.name);
    const WorkerRun run = runWorker(kWorker, c.pack, kBoundSeconds);
    ASSERT_TRUE(run.spawned) << run.problem;
    EXPECT_TRUE(run.problem.empty()) << run.problem;  // "timed out" when it hangs
    EXPECT_TRUE(run.exited);
    EXPECT_TRUE(run.outputClosed);
    EXPECT_EQ(sanitizerReportsIn(run.output), std::vector<std::string>{}) << run.output;
    EXPECT_EQ(withoutTaskIds(run.output), c.output);
    ASSERT_EQ(run.results.size(), c.results.size());
    for (std::size_t k = 0; k < c.results.size(); ++k) {
      EXPECT_EQ(run.results[k].minpars, c.results[k].minpars) << "result " << k;
      EXPECT_EQ(run.results[k].nbTrees, c.results[k].nbTrees) << "result " << k;
    }
  }
};

}  // namespace

// Counts that no search can serve are refused before anything is allocated
// or searched: one line on standard error, no result message.
TEST_F(WorkerHostileTest, CountsOutOfRange) {
  const std::vector<HostileCase> cases = {
      {"negative nb_species", [] { packCounts(-4, 2, 1); }, outOfRangeRows(-4), {}},
      {"smallest nb_species", [] { packCounts(INT_MIN, 2, 1); }, outOfRangeRows(INT_MIN), {}},
      {"21 rows",
       [] { packDataset(21, 1, {std::vector<std::string>(21, "A")}); },
       outOfRangeRows(21),
       {}},
      {"largest nb_species", [] { packCounts(INT_MAX, 1, 1); }, outOfRangeRows(INT_MAX), {}},
      {"every count zero", [] { packCounts(0, 0, 0); }, outOfRangeRows(0), {}},
      {"one row, no replicate", [] { packCounts(1, 5, 0); }, outOfRangeRows(1), {}},
      {"smallest seq_length",
       [] { packCounts(2, INT_MIN, 1); },
       refusal("seq_length is -2147483648"),
       {}},
      {"largest seq_length",
       [] {
         packDataset(2, INT_MAX, {{"AC", "AC"}});
       },
       refusal("seq_length 2147483647 exceeds the size of the message (28 bytes)"),
       {}},
      {"smallest num_sets",
       [] { packCounts(2, 2, INT_MIN); },
       refusal("num_sets is -2147483648"),
       {}},
      {"largest num_sets",
       [] {
         packCounts(2, 2, INT_MAX);
         packStrings({"AC", "AC"});
       },
       refusal("2147483647 replicates of 2 rows announced, but the message (28 bytes) cannot hold "
               "4294967294 row strings"),
       {}},
      {"largest rows times sets",
       [] { packCounts(kMaxSearchRows, 2, INT_MAX); },
       refusal("2147483647 replicates of 15 rows announced, but the message (12 bytes) cannot hold "
               "32212254705 row strings"),
       {}},
  };
  for (const auto &c : cases) expectCase(c);
}

// Row strings that do not fit the counts. Every row is unpacked before the
// first search, so a bad row anywhere in the message costs every result; a
// short row is only found by the scoring (its zero bytes cannot be scored).
TEST_F(WorkerHostileTest, RowsThatDoNotFitTheCounts) {
  const std::string row40(40, 'A');
  const std::vector<HostileCase> cases = {
      {"fewer rows than announced",
       [&] {
         packCounts(2, 40, 2);
         packStrings({row40, row40, row40});
       },
       "libpvm [t]: pvm_upkstr(): End of buffer\n" +
           refusal("row 1 of replicate 1 is missing (4 row strings announced)"),
       {}},
      {"row too long in the last replicate",
       [] {
         packDataset(2, 4, {{"ACGT", "ACGT"}, {"ACGT", "ACGTA"}});
       },
       refusal("row 1 of replicate 1 has 5 characters, more than seq_length 4"),
       {}},
      {"more rows than announced: the rest is ignored",
       [] {
         packDataset(2, 2, {{"AC", "AG"}});
         packStrings({"TT", "GG"});
       },
       "arbre 1 (numleaves=2)\np=1\n",
       {{1, 1}}},
      {"row shorter than seq_length",
       [] {
         packDataset(3, 4, {{"ACGT", "AC", "ACGT"}});
       },
       badCharacter({"ACGT", "AC", "ACGT"}, '\0', 1, 2, 'C', ' '),
       {}},
      {"empty row",
       [] {
         packDataset(2, 3, {{"ACG", ""}});
       },
       badCharacter({"ACG", ""}, '\0', 1, 0, ' ', ' '),
       {}},
      {"zero columns: every tree scores 0",
       [] {
         packDataset(4, 0, {{"", "", "", ""}});
       },
       "arbre 1 (numleaves=4)\np=0\narbre 2 (numleaves=4)\narbre 3 (numleaves=4)\n"
       "arbre 4 (numleaves=4)\narbre 5 (numleaves=4)\narbre 6 (numleaves=4)\n",
       {{0, 6}}},
  };
  for (const auto &c : cases) expectCase(c);
}

// Rows announced far longer than the message holds (all of them empty here)
// cost no memory until their replicate is searched: under a 256 MB limit on
// its address space the worker still reaches the bad-character ending of
// the first replicate. Reserving every announced row up front would take
// 15000 x 120001 bytes, and an unlimited worker grows without bound as the
// message does. (The sanitizer build reserves more address space than the
// limit for itself and runs the worker unlimited.)
TEST_F(WorkerHostileTest, RowsAnnouncedLongerThanTheMessageCostNoMemory) {
  const brenvik::test::AddressLimitedWorker worker(kWorker);
  constexpr int kRows = kMaxSearchRows, kSets = 1000, kColumns = 120000;
  const WorkerRun run = runWorker(
      worker.path(),
      [] {
        packCounts(kRows, kColumns, kSets);
        packStrings(std::vector<std::string>(kRows * kSets, ""));
      },
      kBoundSeconds);
  EXPECT_TRUE(run.problem.empty()) << run.problem;
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(sanitizerReportsIn(run.output), std::vector<std::string>{}) << run.output;
  EXPECT_EQ(withoutTaskIds(run.output),
            badCharacter(std::vector<std::string>(kRows, ""), '\0', 0, 0, ' ', ' '));
  EXPECT_TRUE(run.results.empty());
}

// Characters outside A, C, G, T and the gap end the worker at the first
// complete tree with the bad-character message; a replicate already searched
// keeps its result message.
TEST_F(WorkerHostileTest, CharactersOutsideTheAlphabet) {
  const std::vector<HostileCase> cases = {
      {"N",
       [] {
         packDataset(3, 4, {{"ACGT", "ACNT", "ACGT"}});
       },
       badCharacter({"ACGT", "ACNT", "ACGT"}, 'N', 1, 2, 'C', 'T'),
       {}},
      {"accented byte",
       [] {
         packDataset(2, 3,
                     {{"\xE9"
                       "CG",
                       "ACG"}});
       },
       badCharacter({"\xE9"
                     "CG",
                     "ACG"},
                    '\xE9', 0, 0, ' ', 'C'),
       {}},
      {"line end inside a row",
       [] {
         packDataset(2, 3, {{"ACG", "A\nG"}});
       },
       badCharacter({"ACG", "A\nG"}, '\n', 1, 1, 'A', 'G'),
       {}},
      {"bad character in the second replicate",
       [] {
         packDataset(2, 2, {{"AC", "AG"}, {"AC", "A*"}});
       },
       "arbre 1 (numleaves=2)\np=1\n" + badCharacter({"AC", "A*"}, '*', 1, 1, 'A', ' '),
       {{1, 1}}},
  };
  for (const auto &c : cases) expectCase(c);
}

// The worker leaves the virtual machine on every ending, so the daemon
// delivers what it sent before: the result of a first replicate whose every
// tree is best (10404 trees, a message of megabytes) still arrives when the
// second replicate ends the worker at once. A worker that ended without
// leaving raced the daemon, which forgets a dead task's unread messages: it
// lost the result in a few of every twenty attempts, more on a busy machine.
TEST_F(WorkerHostileTest, ResultSentJustBeforeTheEndingArrives) {
  const std::vector<std::string> same(9, "A");
  std::vector<std::string> bad = same;
  bad[8] = "*";
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE(attempt);
    const WorkerRun run = runWorker(
        kWorker,
        [&] {
          packDataset(9, 1, {same, bad});
        },
        kBoundSeconds);
    EXPECT_TRUE(run.problem.empty()) << run.problem;
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(sanitizerReportsIn(run.output), std::vector<std::string>{}) << run.output;
    const std::string ending = badCharacter(bad, '*', 8, 0, ' ', ' ');
    ASSERT_GE(run.output.size(), ending.size());
    EXPECT_EQ(run.output.substr(run.output.size() - ending.size()), ending);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.results[0].minpars, 0);
    EXPECT_EQ(run.results[0].nbTrees, 10404);
  }
}

// The default encoding carries no types: the worker reads every item by the
// layout of the dataset message. Items of the wrong type are refused when
// what they read as is out of range, and served when their bytes are those
// of a well-formed message.
TEST_F(WorkerHostileTest, ItemsOfTheWrongType) {
  const std::vector<HostileCase> cases = {
      // A string is its length (with the terminator) and its bytes: "ACG"
      // reads as nb_species 4, then its bytes 'A', 'C', 'G', 0 as seq_length,
      // and the next string's length as num_sets. (Strings of three
      // characters need no padding, whose bytes the library leaves unset.)
      {"strings for the counts",
       [] { packStrings(std::vector<std::string>(16, "ACG")); },
       refusal("seq_length 1094928128 exceeds the size of the message (128 bytes)"),
       {}},
      // The double 4.0 is 0x4010000000000000: its first word reads as nb_species.
      {"doubles for the counts",
       [] {
         double counts[3] = {4, 2, 1};
         pvm_pkdouble(counts, 3, 1);
       },
       outOfRangeRows(0x40100000),
       {}},
      {"bytes for the counts",
       [] {
         char text[] = "ACGTACGTACGT";
         pvm_pkbyte(text, 12, 1);
       },
       outOfRangeRows(0x41434754),
       {}},
      {"bytes spelling the counts",
       [] {
         char counts[12] = {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1};
         pvm_pkbyte(counts, 12, 1);
         packStrings({"A", "C"});
       },
       "arbre 1 (numleaves=2)\np=1\n",
       {{1, 1}}},
      // An int in place of a row reads as the row's length: far more bytes
      // than the message holds.
      {"ints for the rows",
       [] {
         packCounts(2, 4, 1);
         int rows[2] = {123456, 654321};
         pvm_pkint(rows, 2, 1);
       },
       "libpvm [t]: pvm_upkstr(): End of buffer\n" +
           refusal("row 0 of replicate 0 is missing (2 row strings announced)"),
       {}},
      // The library unpacks a length of 0, and a negative one too, as an
      // empty string: an empty row, then the bad-character ending.
      {"zero for a row's length",
       [] {
         packCounts(2, 2, 1);
         int rows[3] = {3, 0x41430000, 0};  // "AC" and its terminator, then length 0
         pvm_pkint(rows, 3, 1);
       },
       badCharacter({"AC", ""}, '\0', 1, 0, ' ', ' '),
       {}},
      {"negative length for a row",
       [] {
         packCounts(2, 2, 1);
         int rows[3] = {-8, 3, 0x41430000};  // length -8, then "AC" and its terminator
         pvm_pkint(rows, 3, 1);
       },
       badCharacter({"", "AC"}, '\0', 0, 0, ' ', ' '),
       {}},
      {"ints spelling the rows",
       [] {
         packCounts(2, 4, 1);
         int rows[6] = {5, 0x41434754, 0, 5, 0x41434754, 0};  // length 5, "ACGT", terminator
         pvm_pkint(rows, 6, 1);
       },
       "arbre 1 (numleaves=2)\np=0\n",
       {{0, 1}}},
  };
  for (const auto &c : cases) expectCase(c);
}

// The check above would see a sanitizer report: a task's standard error
// reaches the test parent with its output, and the report's marks are found.
TEST_F(WorkerHostileTest, SanitizerReportsOfTheTaskAreSeen) {
  const brenvik::test::TempDir dir("hostile");
  const std::string script = dir / "reporting-task";
  brenvik::test::spit(
      script,
      "#!/bin/sh\n"
      "echo '==4242==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1' >&2\n"
      "echo 'main.cpp:1:2: runtime error: signed integer overflow' >&2\n"
      "exit 1\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const WorkerRun run = runWorker(
      script, [] { packCounts(2, 2, 0); }, kBoundSeconds);
  EXPECT_TRUE(run.exited) << run.problem;
  EXPECT_EQ(sanitizerReportsIn(run.output),
            (std::vector<std::string>{"ERROR: AddressSanitizer", "runtime error:"}))
      << run.output;
}

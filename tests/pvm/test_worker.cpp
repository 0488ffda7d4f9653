// brenvik_slave as a real PVM task: dataset in, result messages and progress
// lines out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "worker_parent.h"

using brenvik::test::packDataset;
using brenvik::test::ResultMessage;
using brenvik::test::runWorker;
using brenvik::test::WorkerRun;

namespace {

const std::string kWorker = BRENVIK_SLAVE_PATH;

WorkerRun runDataset(int rows, int cols, const std::vector<std::vector<std::string>> &sets) {
  return runWorker(kWorker, [&] { packDataset(rows, cols, sets); });
}

// The parenthesised form rebuilt from the parent and child arrays of a
// result, so that the three views of one tree can be checked together.
std::string formFromPairs(const std::vector<int> &pairs, int node) {
  const int first = pairs[static_cast<std::size_t>(2 * node)];
  if (first == -1) return std::to_string(node);
  return "(" + formFromPairs(pairs, first) + "," +
         formFromPairs(pairs, pairs[static_cast<std::size_t>(2 * node + 1)]) + ")";
}

void expectConsistentTrees(const ResultMessage &r, int rows) {
  EXPECT_EQ(r.maxnodes, 2 * rows - 1);
  EXPECT_EQ(r.numintnodes, rows - 1);
  EXPECT_EQ(r.numleaves, rows);
  ASSERT_EQ(r.texts.size(), static_cast<std::size_t>(r.nbTrees));
  for (std::size_t t = 0; t < r.texts.size(); ++t) {
    const auto &parents = r.parents[t];
    const auto &pairs = r.pairs[t];
    EXPECT_EQ(formFromPairs(pairs, 0), r.texts[t]);
    EXPECT_EQ(parents[0], -1);
    for (int v = 0; v < r.maxnodes; ++v) {
      for (int c :
           {pairs[static_cast<std::size_t>(2 * v)], pairs[static_cast<std::size_t>(2 * v + 1)]}) {
        if (c != -1) {
          EXPECT_EQ(parents[static_cast<std::size_t>(c)], v) << "tree " << t << " node " << c;
        }
      }
    }
  }
}

std::string progress(int from, int to, int leaves) {
  std::string out;
  for (int k = from; k <= to; ++k)
    out += "arbre " + std::to_string(k) + " (numleaves=" + std::to_string(leaves) + ")\n";
  return out;
}

}  // namespace

class WorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PVM_TMP") == nullptr)
      GTEST_SKIP() << "no private PVM daemon (run through ctest)";
  }
};

// Two replicates of four rows: every field of both result messages, and the
// progress lines numbered on across the replicates.
TEST_F(WorkerTest, SearchesEveryReplicateAndAnswersInOrder) {
  const WorkerRun run = runDataset(4, 1, {{"A", "A", "C", "C"}, {"A", "C", "A", "C"}});
  ASSERT_TRUE(run.problem.empty()) << run.problem;
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.results.size(), 2u);

  const ResultMessage &first = run.results[0];
  EXPECT_EQ(first.minpars, 1);
  EXPECT_EQ(first.nbTrees, 3);
  EXPECT_EQ(first.texts,
            (std::vector<std::string>{"(((3,4),5),6)", "(3,(4,(5,6)))", "((3,4),(5,6))"}));
  expectConsistentTrees(first, 4);
  EXPECT_EQ(first.parents[0], (std::vector<int>{-1, 0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(first.pairs[0], (std::vector<int>{1, 6, 2, 5, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1}));

  const ResultMessage &second = run.results[1];
  EXPECT_EQ(second.minpars, 1);
  EXPECT_EQ(second.texts, (std::vector<std::string>{"((3,5),(4,6))"}));
  expectConsistentTrees(second, 4);

  const std::string expected = progress(1, 1, 4) + "p=1\n" + progress(2, 6, 4) + progress(7, 7, 4) +
                               "p=2\n" + progress(8, 12, 4) + "p=1\n";
  EXPECT_EQ(run.output, expected);
}

// A second replicate whose best score is higher than the first's carries its
// own score and only its own trees.
TEST_F(WorkerTest, SecondReplicateKeepsOnlyItsOwnTrees) {
  const WorkerRun run = runDataset(3, 2, {{"AA", "AA", "AA"}, {"AC", "CA", "GT"}});
  ASSERT_EQ(run.results.size(), 2u) << run.problem << run.output;
  EXPECT_EQ(run.results[0].minpars, 0);
  EXPECT_EQ(run.results[1].minpars, 4);
  for (const auto &r : run.results) {
    EXPECT_EQ(r.texts, (std::vector<std::string>{"((2,3),4)", "(2,(3,4))"}));
    expectConsistentTrees(r, 3);
  }
}

TEST_F(WorkerTest, TwoRowsGiveTheRootTree) {
  const WorkerRun run = runDataset(2, 3, {{"ACG", "ACT"}});
  ASSERT_EQ(run.results.size(), 1u) << run.problem << run.output;
  const ResultMessage &r = run.results[0];
  EXPECT_EQ(r.minpars, 1);
  EXPECT_EQ(r.nbTrees, 1);
  EXPECT_EQ(r.maxnodes, 3);
  EXPECT_EQ(r.numintnodes, 1);
  EXPECT_EQ(r.numleaves, 2);
  EXPECT_EQ(r.texts, (std::vector<std::string>{"(1,2)"}));
  EXPECT_EQ(r.parents[0], (std::vector<int>{-1, 0, 0}));
  EXPECT_EQ(r.pairs[0], (std::vector<int>{1, 2, -1, -1, -1, -1}));
  EXPECT_EQ(run.output, "arbre 1 (numleaves=2)\np=1\n");
}

TEST_F(WorkerTest, NoReplicatesNoResult) {
  const WorkerRun run = runDataset(4, 5, {});
  EXPECT_TRUE(run.problem.empty()) << run.problem;
  EXPECT_TRUE(run.exited);
  EXPECT_TRUE(run.results.empty());
  EXPECT_EQ(run.output, "");
}

// Nine rows: all 10404 complete trees are scored, and the best list of an
// alignment with one informative column pattern holds the trees that group
// the copies alike.
TEST_F(WorkerTest, NineRowsScoreEveryTree) {
  const std::vector<std::string> rows{"AAAAAAAA", "AAAAAAAC", "AAAACCCA", "AAAACCCC", "CCCCAAAA",
                                      "CCCCAAAC", "CCCCCCCA", "CCCCCCCC", "GGGGGGGG"};
  const WorkerRun run = runDataset(9, 8, {rows});
  ASSERT_EQ(run.results.size(), 1u) << run.problem;
  expectConsistentTrees(run.results[0], 9);
  EXPECT_NE(run.output.find("arbre 10404 (numleaves=9)\n"), std::string::npos);
  EXPECT_EQ(run.output.find("arbre 10405"), std::string::npos);
}

// The bad-character ending: the alignment, then the message without a line
// end; no result message.
TEST_F(WorkerTest, BadCharacterEndsTheWorker) {
  const WorkerRun run = runDataset(2, 4, {{"ACGT", "AcGT"}, {"ACGT", "ACGT"}});
  EXPECT_TRUE(run.exited);
  EXPECT_TRUE(run.results.empty());
  EXPECT_EQ(run.output, "ACGT\nAcGT\nc: mauvais caractere! (node=1, pos=1 (entre A et G))");
}

// Datasets that cannot be served: a message naming the problem, no result.
TEST_F(WorkerTest, RefusesDatasetsItCannotServe) {
  struct Case {
    const char *name;
    std::function<void()> pack;
    const char *message;
  };
  const std::vector<Case> cases = {
      {"one row", [] { packDataset(1, 2, {{"AC"}}); }, "nb_species is 1"},
      {"zero rows", [] { packDataset(0, 2, {{}}); }, "nb_species is 0"},
      {"too many rows", [] { packDataset(16, 1, {std::vector<std::string>(16, "A")}); },
       "nb_species is 16"},
      {"negative length",
       [] {
         packDataset(2, -3, {{"", ""}});
       },
       "seq_length is -3"},
      {"negative sets",
       [] {
         int c[3] = {2, 2, -1};
         for (int &v : c) pvm_pkint(&v, 1, 1);
       },
       "num_sets is -1"},
      {"missing rows",
       [] {
         int c[3] = {2, 2, 3};
         for (int &v : c) pvm_pkint(&v, 1, 1);
         for (const char *r : {"AC", "AC", "AC", "AC"}) pvm_pkstr(const_cast<char *>(r));
       },
       "cannot hold"},
      {"row too long",
       [] {
         packDataset(2, 2, {{"ACG", "AC"}});
       },
       "row 0 of replicate 0 has 3 characters"},
      {"huge length",
       [] {
         packDataset(2, 2000000000, {{"AC", "AC"}});
       },
       "exceeds the size"},
      {"counts missing",
       [] {
         int v = 2;
         pvm_pkint(&v, 1, 1);
       },
       "cannot unpack seq_length"},
  };
  for (const auto &c : cases) {
    const WorkerRun run = runWorker(kWorker, c.pack);
    EXPECT_TRUE(run.exited) << c.name;
    EXPECT_TRUE(run.results.empty()) << c.name;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
  }
}

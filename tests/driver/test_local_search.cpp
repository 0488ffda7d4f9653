// Searches in this process: the same trees, in the same list order, as the
// module's own search over its globals (which the PVM worker runs), whatever
// the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "driver/execution/local_search.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::driver;

// Turns each tree of a result into its parenthesised text, keeping list order, so comparing two of
// these vectors checks the order of the trees as well as which trees were found. The tree built
// from the arrays is a temporary that lives until the push is done, so the raw pointer from get()
// stays valid while it is read.
std::vector<std::string> forms(const ReplicateResult &r, int nrows) {
  std::vector<std::string> out;
  for (const TreeArrays &t : r.trees)
    out.push_back(parenthesisedForm(treeFromArrays(t, nrows).get()));
  return out;
}

// What buildChildren leaves in the best-tree list for these rows.
ReplicateResult moduleSearch(const std::vector<std::string> &rows) {
  const int nrows = static_cast<int>(rows.size());
  // The pointers refer to the characters of rows, so rows must outlive the search. Their address
  // goes into data only after the last push_back, since a growing vector would move its buffer.
  std::vector<char *> rowPtrs;
  for (const std::string &r : rows) rowPtrs.push_back(const_cast<char *>(r.c_str()));
  nb_species = nrows;
  seq_length = static_cast<int>(rows[0].size());
  data = rowPtrs.data();
  initTreeStores(nrows);
  initDupliTree();
  reInitTreeStores(nrows);
  // Capturing also keeps these lines out of the test output. The flush after the search moves
  // buffered text into the capture before it ends, and the captured text is dropped.
  testing::internal::CaptureStdout();  // the search's progress lines
  buildChildren(dt_root, nrows);
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  ReplicateResult r;
  // Score and trees are copied out here because the clean-up below frees the list and sets minpars
  // to 0.
  r.score = minpars;
  for (tree *t = firsttree; t != nullptr; t = t->next) r.trees.push_back(arraysOfTree(t));
  // Leave the globals as they were found.
  while (firsttree != nullptr) {
    // The link is read before the deleter runs, because it lies in the node being freed.
    tree *next = firsttree->next;
    TreeDeleter()(firsttree);
    firsttree = next;
  }
  // Freed from the inside out: stree is reached through dt_root, so dt_root goes last.
  destroy(dt_root->stree);
  std::free(dt_root->stree);
  std::free(dt_root);
  dt_root = nullptr;
  destroyTreeStores(nrows);
  // data points into the buffer of rowPtrs, which dies on return.
  data = nullptr;
  nb_species = 0;
  seq_length = 0;
  minpars = 0;
  return r;
}

// The four rows are leaves 3 to 6. One change is enough only where {3,4} or {5,6} forms a group,
// which leaves three trees. The second search reuses ws and must list six; trees kept from the
// first would make the list longer.
TEST(LocalSearch, FourRowsOfOneColumn) {
  brenvik::SearchWorkspace ws(4);
  Replicate rep;
  rep.index = 5;
  rep.rows = {"A", "A", "C", "C"};
  const ReplicateResult r = searchReplicate(ws, rep, 1);
  EXPECT_EQ(r.index, 5);
  EXPECT_EQ(r.score, 1);
  EXPECT_EQ(forms(r, 4),
            (std::vector<std::string>{"(((3,4),5),6)", "(3,(4,(5,6)))", "((3,4),(5,6))"}));
  rep.rows = {"A", "C", "-", "A"};                          // every tree scores 1
  const ReplicateResult all = searchReplicate(ws, rep, 1);  // the same stores, emptied
  EXPECT_EQ(all.score, 1);
  EXPECT_EQ(forms(all, 4),
            (std::vector<std::string>{"(((3,4),5),6)", "((3,5),(4,6))", "(3,(4,(5,6)))",
                                      "(3,((4,5),6))", "((3,4),(5,6))", "((3,(4,5)),6)"}));
}

TEST(LocalSearch, SameTreesAsTheModuleSearch) {
  for (int nrows : {2, 3, 5, 7, 8}) {
    for (std::uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE("rows " + std::to_string(nrows) + " seed " + std::to_string(seed));
      Replicate rep;
      rep.index = 0;
      rep.rows = brenvik::test::randomRows(nrows, 40, seed);
      // A workspace is made for a fixed number of rows, so each case gets its own.
      brenvik::SearchWorkspace ws(nrows);
      const ReplicateResult mine = searchReplicate(ws, rep, 40);
      const ReplicateResult module = moduleSearch(rep.rows);
      EXPECT_EQ(mine.score, module.score);
      // Must stop the test on a mismatch, because the loop indexes both lists with the same k.
      ASSERT_EQ(mine.trees.size(), module.trees.size());
      for (std::size_t k = 0; k < mine.trees.size(); ++k) {
        // Comparing raw arrays is stricter than comparing parenthesised text: the numbering of the
        // inner nodes has to match too.
        EXPECT_EQ(mine.trees[k].nodes, module.trees[k].nodes) << k;
        EXPECT_EQ(mine.trees[k].children, module.trees[k].children) << k;
      }
    }
  }
}

TEST(LocalSearch, ResultsDoNotDependOnTheNumberOfThreads) {
  std::vector<Replicate> todo;
  for (int k = 0; k < 12; ++k) {
    Replicate rep;
    rep.index = k;
    rep.rows = brenvik::test::randomRows(6, 30, 100u + static_cast<std::uint32_t>(k));
    todo.push_back(rep);
  }
  // Slot threads - 1 holds the results of that run, so slot 0, the run with one thread, is the
  // reference for the other two.
  std::map<int, ReplicateResult> byThreads[3];
  for (int threads : {1, 2, 3}) {
    int calls = 0;
    // Results are keyed by index because their order of arrival is not part of the check. The
    // callback takes no lock of its own, so it relies on being called for one result at a time.
    searchInProcess(todo, 6, 30, threads, false, [&](ReplicateResult &&r) {
      ++calls;
      EXPECT_TRUE(byThreads[threads - 1].emplace(r.index, std::move(r)).second) << "twice";
    });
    // Twelve calls with no repeated index fill twelve different keys.
    EXPECT_EQ(calls, 12);
  }
  for (int k = 0; k < 12; ++k) {
    for (int t : {1, 2}) {
      const ReplicateResult &a = byThreads[0].at(k);
      const ReplicateResult &b = byThreads[t].at(k);
      EXPECT_EQ(a.score, b.score);
      ASSERT_EQ(a.trees.size(), b.trees.size());
      for (std::size_t j = 0; j < a.trees.size(); ++j) {
        EXPECT_EQ(a.trees[j].nodes, b.trees[j].nodes);
        EXPECT_EQ(a.trees[j].children, b.trees[j].children);
      }
    }
  }
}

TEST(LocalSearch, AFailureStopsTheRunAndIsReported) {
  std::vector<Replicate> todo(6);
  for (int k = 0; k < 6; ++k) {
    todo[static_cast<std::size_t>(k)].index = k;
    todo[static_cast<std::size_t>(k)].rows = {"ACGT", "ACGA", "ACCT"};
  }
  todo[3].rows[1] = "ACNT";  // cannot be scored
  int delivered = 0;
  EXPECT_THROW(searchInProcess(todo, 3, 4, 2, false, [&](ReplicateResult &&) { ++delivered; }),
               std::invalid_argument);
  // Replicate 3 has no result to deliver, so five is the most that can arrive. How many do depends
  // on thread timing, hence a bound and not an exact count.
  EXPECT_LT(delivered, 6);
  // A result that the caller cannot take ends the run too.
  EXPECT_THROW(searchInProcess(todo, 3, 4, 1, false,
                               [](ReplicateResult &&) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
}

// The lines go to standard error at a readable rate: here, where each search
// is quicker than a second, the first and the last count of each search.
TEST(LocalSearch, VerboseLinesAreWholeAndLabelled) {
  std::vector<Replicate> todo(4);
  for (int k = 0; k < 4; ++k) {
    todo[static_cast<std::size_t>(k)].index = k;
    todo[static_cast<std::size_t>(k)].rows =
        brenvik::test::randomRows(4, 10, 7u + static_cast<std::uint32_t>(k));
  }
  // The alignment's own index joins 1, 2 and 3, so the four searches need four different labels.
  todo[0].index = kAlignmentIndex;
  // Empties earlier text from the buffer so that it cannot land in the capture.
  std::fflush(stderr);
  testing::internal::CaptureStderr();
  searchInProcess(todo, 4, 10, 2, true, [](ReplicateResult &&) {});
  std::fflush(stderr);
  const std::string out = testing::internal::GetCapturedStderr();
  std::map<std::string, std::vector<std::string>> countsPerLabel;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t eol = out.find('\n', start);
    ASSERT_NE(eol, std::string::npos);
    const std::string line = out.substr(start, eol - start);
    start = eol + 1;
    ASSERT_EQ(line[0], '[') << line;
    // "[x] arbre 1 (numleaves=4)" gives the label "x"; adding 2 to the position of ']' skips the
    // bracket and the blank after it.
    const std::string label = line.substr(1, line.find(']') - 1);
    const std::string rest = line.substr(line.find(']') + 2);
    if (rest.rfind("arbre ", 0) == 0) {
      countsPerLabel[label].push_back(rest);
    } else {
      EXPECT_EQ(rest.rfind("p=", 0), 0u) << line;
    }
  }
  EXPECT_EQ(countsPerLabel.size(), 4u);
  for (const auto &[label, counts] : countsPerLabel) {
    // Four rows have six duplication trees, so the last count is 6. Lines of two searches under
    // one label would make this list longer.
    EXPECT_EQ(counts, (std::vector<std::string>{"arbre 1 (numleaves=4)", "arbre 6 (numleaves=4)"}))
        << label;
  }
}

}  // namespace

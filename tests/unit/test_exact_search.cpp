// The exact search against the exhaustive search and against every tree
// scored one by one: best score, best trees, trees within a margin, the count
// of trees of the enumeration, the admissibility of the bound, and the same
// answer for every thread count and every split into units.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/canonical.h"
#include "search/engine.h"
#include "search/exact.h"
#include "simulated_alignment.h"
#include "tree.h"
#include "tree_fixtures.h"

namespace {

using brenvik::ExactMode;
using brenvik::ExactResult;
using brenvik::ExactSettings;
using brenvik::ExactUnit;
using brenvik::Reduction;
using brenvik::simulate::lowVariationAlignment;
using brenvik::simulate::simulatedAlignment;
using brenvik::test::OwnedTree;

// An alignment and the settings that point at it.
struct Search {
  std::vector<std::string> rows;
  std::vector<const char *> ptrs;
  ExactSettings settings;

  explicit Search(std::vector<std::string> r) : rows(std::move(r)) {
    for (const auto &s : rows) ptrs.push_back(s.c_str());
    settings.rows = ptrs.data();
    settings.nrows = static_cast<int>(rows.size());
    settings.ncols = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  }
  Search(const Search &) = delete;
  ExactResult run() const { return brenvik::exactSearch(settings); }
};

using ScoredForms = std::vector<std::pair<int, std::string>>;

ScoredForms scoredForms(const ExactResult &r) {
  ScoredForms out;
  for (const auto &t : r.trees) out.emplace_back(t.score, t.form);
  return out;
}

// The best score and the sorted forms of the best trees of the exhaustive
// search.
std::pair<int, std::vector<std::string>> exhaustiveBest(const std::vector<std::string> &rows) {
  const int n = static_cast<int>(rows.size());
  std::vector<const char *> ptrs;
  for (const auto &r : rows) ptrs.push_back(r.c_str());
  std::vector<suffixtree_ptr> stores(static_cast<std::size_t>(n) + 1, nullptr);
  for (int L = 1; L <= n; ++L) stores[static_cast<std::size_t>(L)] = allocSuffixTree(L);
  long long counter = 0;
  brenvik::SearchSettings s;
  s.rows = ptrs.data();
  s.nrows = n;
  s.ncols = static_cast<int>(rows[0].size());
  s.stores = stores.data();
  s.counter = &counter;
  OwnedTree start(allocTree(n));
  initTree(start.get(), n);
  int best = 2147483647;
  std::vector<std::string> forms;
  {
    brenvik::TreeSearch search(s);
    search.run(start.get(), n, best);
    for (std::size_t k = 0; k < search.bestCount(); ++k) {
      forms.push_back(brenvik::parenthesisedForm(n, search.bestNodes(k), search.bestChildren(k)));
    }
  }
  for (int L = 1; L <= n; ++L) {
    destroySuffixTree(stores[static_cast<std::size_t>(L)]);
    std::free(stores[static_cast<std::size_t>(L)]);
  }
  std::sort(forms.begin(), forms.end());
  return {best, forms};
}

// Every duplication tree of the rows' count (2 or more) with its score, grown forwards by
// duplication events with the tree module and told apart by their forms.
std::map<std::string, int> everyTreeScore(const std::vector<std::string> &rows) {
  const int n = static_cast<int>(rows.size());
  std::vector<const char *> ptrs;
  for (const auto &r : rows) ptrs.push_back(r.c_str());
  brenvik::FitchScorer scorer(ptrs.data(), n, static_cast<int>(rows[0].size()));
  std::vector<std::map<std::string, OwnedTree>> byLeaves(static_cast<std::size_t>(n) + 1);
  OwnedTree start(allocTree(n));
  initTree(start.get(), n);
  byLeaves[2].emplace(brenvik::test::formOf(start.get()), std::move(start));  // two leaves
  for (int L = 2; L < n; ++L) {
    for (auto &[form, t] : byLeaves[static_cast<std::size_t>(L)]) {
      for (int i = 0; i < L; ++i) {
        for (int j = i; j < L && L + j - i + 1 <= n; ++j) {
          OwnedTree grown(getCopyOfTree(t.get()));
          duplicateByUneqRecomb(grown.get(), i, j);
          std::string f = brenvik::test::formOf(grown.get());
          byLeaves[static_cast<std::size_t>(grown->numleaves)].emplace(std::move(f),
                                                                       std::move(grown));
        }
      }
    }
  }
  std::map<std::string, int> out;
  for (auto &[form, t] : byLeaves[static_cast<std::size_t>(n)]) out[form] = scorer.score(t.get());
  return out;
}

ScoredForms withinMargin(const std::map<std::string, int> &all, int margin) {
  int best = 2147483647;
  for (const auto &[form, score] : all) best = std::min(best, score);
  ScoredForms out;
  for (const auto &[form, score] : all) {
    if (score <= best + margin) out.emplace_back(score, form);
  }
  std::sort(out.begin(), out.end());
  return out;
}

const long long kTreeCounts[] = {1, 1, 2, 6, 22, 92, 420, 2042, 10404, 54954, 298648, 1660714};

}  // namespace

TEST(ExactSearch, EnumeratesEveryTreeOnce) {
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    // Up to 9 rows every tree scores 0 and is kept; beyond, the columns tell
    // trees apart and only the count is checked.
    Search s(n <= 9 ? std::vector<std::string>(static_cast<std::size_t>(n), "AC")
                    : lowVariationAlignment(n, 8, 4, 100u + static_cast<unsigned>(n)));
    s.settings.mode = ExactMode::Enumerate;
    const ExactResult r = s.run();
    EXPECT_EQ(r.completeTrees, kTreeCounts[n - 1]);
    EXPECT_TRUE(r.finished);
    if (n > 9) continue;
    EXPECT_EQ(r.best, 0);
    ASSERT_EQ(static_cast<long long>(r.trees.size()), kTreeCounts[n - 1]);
    std::set<std::string> forms;
    for (const auto &t : r.trees) forms.insert(t.form);
    EXPECT_EQ(static_cast<long long>(forms.size()), kTreeCounts[n - 1]);  // each tree once
    if (n >= 2 && n <= 7) {
      std::set<std::string> grown;
      for (const auto &[form, score] : everyTreeScore(s.rows)) grown.insert(form);
      EXPECT_EQ(forms, grown);
    }
  }
}

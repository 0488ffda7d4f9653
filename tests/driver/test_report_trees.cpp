// The report's pictures of several best trees, its consensus trees and the
// note on the support shown twice beside the root.
#include <gtest/gtest.h>

#include "driver/output/report.h"
#include "history_fixtures.h"

namespace {

using namespace brenvik::driver;

// Counts overlapping matches too, since each search resumes one character after the start of the
// last hit: "aa" is found twice in "aaa". The callers pass markup or phrases that cannot overlap
// themselves.
std::size_t occurrences(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The nine names fix the size, so a tree passed here must have nine leaves. Support is filled only
// on request and otherwise keeps its default, which the tests use as the case without support.
PictureInput picture(const TreeArrays &tree, bool support) {
  PictureInput in;
  in.tree = tree;
  in.names = {"g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9"};
  if (support) in.support = history_fixtures::spreadSupport(9);
  in.facts = {120, 30, 20, 10, 7};
  return in;
}

TEST(ReportTrees, DrawsTheOtherBestTreesAndSaysHowManyAreLeftOut) {
  ReportData d;
  d.picture = picture(history_fixtures::tandem9Tree(), true);
  // The third run moves with k, from {1,1} to {3,3}, so the three other trees are built from
  // different runs.
  for (int k = 0; k < 3; ++k) {
    d.otherPictures.push_back(
        picture(history_fixtures::treeOfRuns(9, {{0, 1}, {1, 2}, {k + 1, k + 1}, {5, 6}}), false));
  }
  // Thirty best trees against four drawn, the main picture and three others, makes the report
  // print the sentence about the rest.
  d.bestTreeCount = 30;
  const std::string html = reportHtml(d);
  // Four pictures, each with its legend's swatches (small pictures of their own).
  EXPECT_EQ(occurrences(html, "class=\"duplication-history\""), 4u);
  EXPECT_EQ(occurrences(html, "<svg "), occurrences(html, "</svg>"));
  // The main picture counts as best tree 1 and has no fold of its own, so the folds run from 2 to
  // 4.
  EXPECT_EQ(occurrences(html, "<details class=\"best-tree\"><summary>Best tree "), 3u);
  EXPECT_NE(html.find("<summary>Best tree 4</summary>"), std::string::npos);
  EXPECT_NE(html.find("The first 4 of 30 best trees are drawn"), std::string::npos);
  // With as many best trees as pictures nothing is left out, and the sentence must disappear.
  d.bestTreeCount = 4;
  EXPECT_EQ(reportHtml(d).find("best trees are drawn"), std::string::npos);
}

TEST(ReportTrees, ShowsTheConsensusTreesThatWereMade) {
  ReportData d;
  d.picture = picture(history_fixtures::tandem9Tree(), false);
  EXPECT_EQ(reportHtml(d).find("Consensus trees"), std::string::npos);
  // The quotes and the < in this name must reach the page as entities, or the browser would read
  // them as markup.
  d.consensus = "(g1,g2,('g<3',g4)75);";
  const std::string majority = reportHtml(d);
  EXPECT_NE(majority.find("<code>(g1,g2,(&#39;g&lt;3&#39;,g4)75);</code>"), std::string::npos);
  EXPECT_EQ(majority.find("Strict consensus"), std::string::npos);
  d.bestConsensus = "(g1,g2,g3,g4);";
  EXPECT_NE(reportHtml(d).find("Strict consensus of the best trees"), std::string::npos);
}

TEST(ReportTrees, SaysOnceThatTheRootsTwoSupportsAreOneSplit) {
  const char *note = "one and the same split";
  // tandem9's root has two internal children.
  ReportData d;
  d.picture = picture(history_fixtures::tandem9Tree(), true);
  // Both pictures qualify for the note, so a count of one shows it is printed per report and not
  // per picture.
  d.otherPictures = {picture(history_fixtures::tandem9Tree(), true)};
  EXPECT_EQ(occurrences(reportHtml(d), note), 1u);
  // Without support, or with a leaf beside the root, there is no such pair.
  d.picture = picture(history_fixtures::tandem9Tree(), false);
  EXPECT_EQ(occurrences(reportHtml(d), note), 0u);
  std::vector<std::pair<int, int>> ladder;
  // Pushes {1,1} up to {7,7}, seven runs for nine leaves. The supported tandem9 picture is still
  // in otherPictures, so the zero below also shows that the main picture alone decides about the
  // note.
  for (int leaves = 2; leaves < 9; ++leaves) ladder.push_back({leaves - 1, leaves - 1});
  d.picture = picture(history_fixtures::treeOfRuns(9, ladder), true);
  EXPECT_EQ(occurrences(reportHtml(d), note), 0u);
}

}  // namespace

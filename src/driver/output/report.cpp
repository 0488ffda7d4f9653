/*
 * Builds the report as one HTML string from top to bottom, with the pictures drawn by historySvg.
 * Sections follow a fixed order; some say that they have nothing to show, others drop out together
 * with their heading. Names, patterns, notes, Newick texts and parameters are escaped with
 * markupText on their way in, while the SVG pictures and the fixed wording go in as they are. The
 * class names in the style text and in the markup have to stay in step.
 */
#include "driver/output/report.h"

#include <charconv>

#include "driver/output/text_markup.h"

namespace brenvik::driver {
namespace {

// The fixed-pitch font lines patterns up from row to row, the least width of .num starts the bars
// at one edge, and break-all lets a long Newick text wrap at any character. A picture wider than
// the page scrolls inside its .figure box.
const char *const kStyle = R"(
body { font-family: DejaVu Sans, Verdana, Arial, Helvetica, sans-serif; color: #222; margin: 24px 32px;
       max-width: 1100px; line-height: 1.4; }
h1 { font-size: 1.45em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
.figure { overflow-x: auto; border: 1px solid #ddd; padding: 8px; background: #fff; }
.figure svg { display: block; margin: 0 auto; }
ol.trees li { margin: 0.3em 0; }
code, .pattern { font-family: DejaVu Sans Mono, Menlo, Consolas, monospace; font-size: 0.92em; }
code { word-break: break-all; white-space: pre-wrap; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #ccc; padding: 3px 10px; text-align: left; vertical-align: top; }
th { background: #f2f2f2; }
td.percent { white-space: nowrap; }
.num { display: inline-block; min-width: 3.2em; text-align: right; margin-right: 8px; }
.bar { display: inline-block; height: 0.7em; background: #0072B2; opacity: 0.6; }
.none { color: #777; font-style: italic; }
.note { color: #444; font-size: 0.92em; }
.caution { border-left: 4px solid #D55E00; background: #fff4ec; padding: 6px 12px; margin: 0.6em 0; }
details { margin: 0.4em 0; }
summary { cursor: pointer; }
)";

// True when both children of the drawn tree's root are internal nodes with a
// support value: the two values then belong to the one split that the root's
// two sides make, unrooted.
bool rootSplitShownTwice(const PictureInput &p) {
  // Slots below nrows - 1 are inner nodes: with 5 names, 0 to 3 are inner and 4 to 8 are leaves.
  // When either child is a leaf or has no value, at most one value stands at the root, and nothing
  // is shown twice.
  const std::vector<int> &c = p.tree.children;
  const int nrows = static_cast<int>(p.names.size());
  if (c.size() < 2 || p.support.empty()) return false;
  for (int child : {c[0], c[1]}) {
    if (child < 0 || child >= nrows - 1) return false;  // a leaf
    if (!p.support[static_cast<std::size_t>(child)]) return false;
  }
  return true;
}

// An absent tree gives an empty string, so the caller can append both consensus blocks without
// asking. Only the Newick text is escaped here; heading and explanation must already be valid
// HTML.
std::string newickBlock(const std::string &heading, const std::string &newick,
                        const std::string &explanation) {
  if (newick.empty()) return {};
  return "<h3>" + heading + "</h3>\n<p class=\"note\">" + explanation + "</p>\n<code>" +
         markupText(newick) + "</code>\n";
}

// to_chars writes a point as the decimal mark in every locale, as CSS requires. It adds no closing
// zero, so the text ends at r.ptr.
std::string oneDecimal(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string reportHtml(const ReportData &data) {
  // Drawn before anything is put together, so a reference tree that cannot be drawn ends the call
  // at once.
  const std::string svg = historySvg(data.picture);
  // Escaped once here, for the page title and the heading alike.
  const std::string title =
      markupText(data.title.empty() ? std::string("brenvik run") : data.title);
  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<title>brenvik: " + title + "</title>\n<style>" + std::string(kStyle) + "</style>\n";
  html += "</head>\n<body>\n<h1>brenvik: " + title + "</h1>\n";
  for (const ReportData::Note &note : data.notes) {
    html += std::string(note.caution ? "<p class=\"caution\">" : "<p>") + markupText(note.text) +
            "</p>\n";
  }

  html +=
      "<h2>Duplication history of the reference tree (the first best tree)</h2>\n<div "
      "class=\"figure\">\n" +
      svg + "</div>\n";
  if (rootSplitShownTwice(data.picture)) {
    html +=
        "<p class=\"note\">The two support values beside the root's two children are those of "
        "one and the same split (the tree's two sides, unrooted): they are always equal.</p>\n";
  }
  if (!data.otherPictures.empty()) {
    html += "<h2>The other best trees' histories</h2>\n";
    for (std::size_t k = 0; k < data.otherPictures.size(); ++k) {
      // Counting starts at 2 because the first best tree is the picture above: entry 0 is best
      // tree 2, which is also its number in the ordered list below when both lists keep the same
      // order.
      html += "<details class=\"best-tree\"><summary>Best tree " + std::to_string(k + 2) +
              "</summary>\n<div class=\"figure\">\n" + historySvg(data.otherPictures[k]) +
              "</div>\n</details>\n";
    }
    // The reference tree's picture counts too: with 11 others and 40 best trees the note speaks of
    // the first 12 of 40.
    const std::size_t drawn = data.otherPictures.size() + 1;
    if (data.bestTreeCount > drawn) {
      html += "<p class=\"note\">The first " + std::to_string(drawn) + " of " +
              std::to_string(data.bestTreeCount) +
              " best trees are drawn; every one is listed below.</p>\n";
    }
  }

  html += "<h2>Best trees</h2>\n";
  if (data.bestTrees.empty()) {
    html += "<p class=\"none\">No trees.</p>\n";
  } else {
    html += "<ol class=\"trees\">\n";
    for (const std::string &t : data.bestTrees)
      html += "<li><code>" + markupText(t) + "</code></li>\n";
    html += "</ol>\n";
  }

  // The heading appears when either tree is there; newickBlock leaves out the missing one.
  if (!data.consensus.empty() || !data.bestConsensus.empty()) {
    html += "<h2>Consensus trees</h2>\n";
    html += newickBlock("Majority-rule consensus of the replicates", data.consensus,
                        "The groups found in more than half of the replicates' best trees (each "
                        "replicate weighs one, shared among its tied trees), unrooted, with their "
                        "support in percent.");
    html += newickBlock("Strict consensus of the best trees", data.bestConsensus,
                        "The groups that every best tree of the alignment holds, unrooted.");
  }

  html += "<h2>Support of the splits of the reference tree</h2>\n";
  if (data.support.empty()) {
    html += "<p class=\"none\">No splits with support to show.</p>\n";
  } else {
    html +=
        "<table class=\"support-table\">\n<tr><th>pattern</th><th>support "
        "(%)</th><th>sequences</th></tr>\n";
    for (const SupportRow &row : data.support) {
      std::string names;
      for (std::size_t k = 0; k < row.sequences.size(); ++k)
        names += (k ? ", " : "") + markupText(row.sequences[k]);
      // 0.6 pixels for each percent, so 75 gives a bar of 45.0 and full support one of 60.0. The
      // bar is drawn from the approximate value, while the printed figure comes from fixed(1).
      const double width = row.support.approximate() * 0.6;
      html += "<tr><td class=\"pattern\">" + markupText(row.pattern) +
              "</td><td class=\"percent\"><span class=\"num\">" + row.support.fixed(1) +
              "</span><span class=\"bar\" style=\"width:" + oneDecimal(width) +
              "px\"></span></td><td>" + names + "</td></tr>\n";
    }
    html += "</table>\n";
  }

  // Left out whole when there are no rows, unlike the split table, which says that it is empty.
  if (!data.clades.empty()) {
    html += "<h2>Support of the rooted clades of the reference tree</h2>\n";
    html +=
        "<p class=\"note\">Rooted, unlike the splits above: the share of the replicates' best "
        "trees that hold the same copies below one node, and that place the root between the "
        "same two groups of copies. An event holds when the tree's history duplicates copies "
        "with the same clades in one event; the pattern marks each sequence with the copy it "
        "descends from.</p>\n";
    html +=
        "<table class=\"clade-table\">\n<tr><th>kind</th><th>pattern</th><th>support "
        "(%)</th><th>sequences</th></tr>\n";
    for (const CladeRow &row : data.clades) {
      std::string names;
      for (std::size_t k = 0; k < row.sequences.size(); ++k)
        names += (k ? ", " : "") + markupText(row.sequences[k]);
      // The compared words must match the kinds that cladeRowsOf sets, since a kind not named here
      // is shown as a plain clade. Only an event carries its number.
      const std::string kind = row.kind == "root"         ? "the root's place"
                               : row.kind == "root-child" ? "clade at the root"
                               : row.kind == "event"      ? "event " + std::to_string(row.event)
                                                          : "clade";
      html += "<tr><td>" + kind + "</td><td class=\"pattern\">" + markupText(row.pattern) +
              "</td><td class=\"percent\"><span class=\"num\">" + row.support.fixed(1) +
              "</span><span class=\"bar\" style=\"width:" +
              oneDecimal(row.support.approximate() * 0.6) + "px\"></span></td><td>" + names +
              "</td></tr>\n";
    }
    html += "</table>\n";
  }

  html += "<h2>Parameters</h2>\n";
  if (data.parameters.empty()) {
    html += "<p class=\"none\">None recorded.</p>\n";
  } else {
    html += "<table class=\"parameters\">\n";
    // A list of pairs, not a map: parameters appear in the order given, and a repeated name gets a
    // row each time.
    for (const auto &[name, value] : data.parameters) {
      html += "<tr><th>" + markupText(name) + "</th><td>" + markupText(value) + "</td></tr>\n";
    }
    html += "</table>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace brenvik::driver

#include "driver/output/report.h"

#include <charconv>
#include <cmath>

#include "driver/output/phylogram.h"
#include "driver/output/text_markup.h"
#include "driver/trees/branch_lengths.h"

namespace brenvik::driver {
namespace {

const char *const kStyle = R"(
body { font-family: DejaVu Sans, Verdana, Arial, Helvetica, sans-serif; color: #222; margin: 24px 32px;
       max-width: 1100px; line-height: 1.4; }
h1 { font-size: 1.45em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
.figure { overflow-x: auto; border: 1px solid #ddd; padding: 8px; background: #fff; }
.figure svg { display: block; margin: 0 auto; max-width: 100%; height: auto; }
.zoom:checked + label + .figure svg { max-width: none; width: calc(2 * var(--w)); }
.zoom + label { font-size: 0.92em; color: #444; cursor: pointer; }
.split-label { color: #222; }
.clade-label { color: #A01A58; font-style: italic; }
table.events td.swatch { padding: 2px 6px; }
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
  const std::vector<int> &c = p.tree.children;
  const int nrows = static_cast<int>(p.names.size());
  if (c.size() < 2 || p.support.empty()) return false;
  for (int child : {c[0], c[1]}) {
    if (child < 0 || child >= nrows - 1) return false;  // a leaf
    if (!p.support[static_cast<std::size_t>(child)]) return false;
  }
  return true;
}

std::string newickBlock(const std::string &heading, const std::string &newick,
                        const std::string &explanation) {
  if (newick.empty()) return {};
  return "<h3>" + heading + "</h3>\n<p class=\"note\">" + explanation + "</p>\n<code>" +
         markupText(newick) + "</code>\n";
}

std::string namesOf(const std::vector<int> &positions, const std::vector<std::string> &names) {
  std::string out;
  for (std::size_t k = 0; k < positions.size(); ++k)
    out += (k ? ", " : "") + markupText(names[static_cast<std::size_t>(positions[k])]);
  return out;
}

// The table of events: each one's number, its band's fill, how many copies
// it duplicated and the observed copies that came of its first and of its
// second copies. Its swatches use the patterns of the picture above it.
std::string eventLegend(const HistoryPicture &pic, const PictureInput &in) {
  if (pic.events.empty()) return {};
  std::string html =
      std::string("<details class=\"legend\"") + (pic.events.size() <= 20 ? " open" : "") +
      "><summary>Events, numbered down the picture's left edge</summary>\n<table "
      "class=\"events\">\n<tr><th>event</th><th>band</th><th>copies "
      "duplicated</th><th>the first copies gave</th><th>the second copies gave</th></tr>\n";
  for (const EventMark &m : pic.events) {
    html += "<tr><td>" + std::to_string(m.number) +
            "</td><td class=\"swatch\"><svg width=\"28\" height=\"14\"><rect x=\"1\" "
            "y=\"1\" width=\"26\" height=\"12\" fill=\"" +
            eventFill(m, in.idPrefix) + "\" stroke=\"" + eventColour(m.colour) +
            "\" opacity=\"0.6\"/></svg></td><td>" +
            std::to_string(pic.history.events[static_cast<std::size_t>(m.number - 1)].length) +
            "</td><td>" + namesOf(m.fromFirst, in.names) + "</td><td>" +
            namesOf(m.fromSecond, in.names) + "</td></tr>\n";
  }
  return html + "</table>\n</details>\n";
}

// A picture in its box, fitted to the page, with the toggle that shows it at
// twice its size.
std::string figure(const std::string &svg, double width, const std::string &id) {
  return "<input type=\"checkbox\" class=\"zoom\" id=\"zoom-" + id + "\"><label for=\"zoom-" + id +
         "\">Twice the size (the box then scrolls sideways)</label>\n<div class=\"figure\" "
         "style=\"--w:" +
         std::to_string(static_cast<long>(std::ceil(width))) + "px\">\n" + svg + "</div>\n";
}

// The history picture of `in`, its ids starting with `prefix`, and its legend.
std::string historyFigure(PictureInput in, const std::string &prefix) {
  in.idPrefix = prefix;
  const HistoryPicture pic = drawHistory(in);
  std::string html = figure(pic.svg, pic.width, prefix) + eventLegend(pic, in);
  bool anySupport = false, anyClade = false;
  for (const auto &s : in.support) anySupport = anySupport || s.has_value();
  for (const auto &s : in.cladeSupport) anyClade = anyClade || s.has_value();
  if (anySupport || anyClade) {
    html += "<p class=\"note\">At a node";
    if (anySupport)
      html +=
          ": <span class=\"split-label\">upright, above the dot</span>, the support of its "
          "split (unrooted, as in the table of splits)";
    if (anyClade)
      html += std::string(anySupport ? ";" : ":") +
              " <span class=\"clade-label\">italic red, below the dot</span>, the support of its "
              "clade (rooted, as in the table of clades); below the top copy, of the root's place";
    html += ".</p>\n";
  }
  return html;
}

std::string oneDecimal(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string reportHtml(const ReportData &data) {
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

  html += "<h2>Duplication history of the reference tree (the first best tree)</h2>\n" +
          historyFigure(data.picture, "h1");
  if (rootSplitShownTwice(data.picture)) {
    html +=
        "<p class=\"note\">The two support values beside the root's two children are those of "
        "one and the same split (the tree's two sides, unrooted): they are always equal.</p>\n";
  }
  if (!data.otherPictures.empty()) {
    html += "<h2>The other best trees' histories</h2>\n";
    for (std::size_t k = 0; k < data.otherPictures.size(); ++k) {
      html += "<details class=\"best-tree\"><summary>Best tree " + std::to_string(k + 2) +
              "</summary>\n" + historyFigure(data.otherPictures[k], "h" + std::to_string(k + 2)) +
              "</details>\n";
    }
    const std::size_t drawn = data.otherPictures.size() + 1;
    if (data.bestTreeCount > drawn) {
      html += "<p class=\"note\">The first " + std::to_string(drawn) + " of " +
              std::to_string(data.bestTreeCount) +
              " best trees are drawn; every one is listed below.</p>\n";
    }
  }

  if (!data.branchLengths.empty()) {
    const Phylogram tree = drawPhylogram(data.picture.tree, data.picture.names, data.branchLengths);
    html +=
        "<h2>The reference tree with branch lengths</h2>\n<p class=\"note\">The same rooted "
        "tree as the history above, drawn by base changes rather than by events: each branch "
        "is as long as the changes on it under one most-parsimonious reconstruction (";
    html += std::string(kBranchLengthMethod) + ").</p>\n" + figure(tree.svg, tree.width, "t1");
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
      const double width = row.support.approximate() * 0.6;
      html += "<tr><td class=\"pattern\">" + markupText(row.pattern) +
              "</td><td class=\"percent\"><span class=\"num\">" + row.support.fixed(1) +
              "</span><span class=\"bar\" style=\"width:" + oneDecimal(width) +
              "px\"></span></td><td>" + names + "</td></tr>\n";
    }
    html += "</table>\n";
  }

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
    for (const auto &[name, value] : data.parameters) {
      html += "<tr><th>" + markupText(name) + "</th><td>" + markupText(value) + "</td></tr>\n";
    }
    html += "</table>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace brenvik::driver

// Writes the pages that the browser test renders, into the directory given:
//   fixture.html   the report of the tandem9 tree with names that need
//                  escaping and support values from 0 to 100;
//   fixture.expect what its text must hold: "name<TAB>x" and "support<TAB>x";
//   layout.html    pictures of 14 copies with long names, and a script that
//                  compares every text's rendered box with the box the layout
//                  kept for it and looks for two texts that meet;
//   example.html   the report of the bundled example tandem9 (100 bootstrap
//                  replicates, seed 20240611), as a brenvik run gave it;
//   wide40.html,   reports of families of 40 and of 64 copies (two
//   wide64.html    pictures each: one the report's, one a best tree's opened),
//                  and a script that measures what a reader of a window 1280
//                  pixels wide sees: the page's scroll width, the smallest
//                  name and label on screen, and any two texts that meet.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "driver/output/history_picture.h"
#include "driver/output/report.h"
#include "history_fixtures.h"

namespace {

using namespace brenvik::driver;
using brenvik::test::supportTenths;

void writeFile(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

ReportData fixtureReport() {
  ReportData d;
  d.title = "fixture <tandem9> & co";
  d.picture.tree = history_fixtures::tandem9Tree();
  d.picture.names = {"alpha_1", "beta<2>", "gamma&3", "delta \"4\"", "epsilon_5",
                     "zeta_6",  "eta_7",   "theta_8", "iota_9"};
  d.picture.support = history_fixtures::spreadSupport(9);
  d.picture.facts = {321, 2, 1, 100, 20240611};
  d.bestTrees = {
      "(((alpha_1,'beta<2>'),(delta,(zeta_6,theta_8))),((gamma&3,epsilon_5),(eta_7,iota_9)));"};
  d.support = {{"..*.*.*.*", supportTenths(574), {"gamma&3", "epsilon_5", "eta_7", "iota_9"}}};
  d.parameters = {{"alignment", "fixture.aln"}, {"seed", "20240611"}};
  return d;
}

// The report that `brenvik --threads 1 examples/tandem9.aln` gives: one best
// tree of score 321, its splits supported by all 100 replicates but {g3,g5}
// (99.5%).
ReportData exampleReport() {
  ReportData d;
  d.title = "examples/tandem9.aln";
  d.picture.tree = history_fixtures::tandem9Tree();
  for (int r = 1; r <= 9; ++r) d.picture.names.push_back("g" + std::to_string(r));
  d.picture.support.assign(17, std::nullopt);
  // Internal slots of tandem9Tree: 0 root, 1 (g1,g2,g4,g6,g8), 2 (g3,g5,g7,g9),
  // 3 (g3,g5), 4 (g4,g6,g8), 5 (g1,g2), 6 (g6,g8), 7 (g7,g9).
  const long tenths[8] = {-1, 1000, 1000, 995, 1000, 1000, 1000, 1000};
  for (int v = 1; v < 8; ++v)
    d.picture.support[static_cast<std::size_t>(v)] = supportTenths(tenths[v]);
  d.picture.facts = {321, 1, 1, 100, 20240611};
  d.bestTrees = {"(((g1,g2),(g4,(g6,g8))),((g3,g5),(g7,g9)));"};
  const SupportPercent all = supportTenths(1000);
  d.support = {{"..*.*.*.*", all, {"g3", "g5", "g7", "g9"}},
               {"..*******", all, {"g3", "g4", "g5", "g6", "g7", "g8", "g9"}},
               {"...*.*.*.", all, {"g4", "g6", "g8"}},
               {".....*.*.", all, {"g6", "g8"}},
               {"..*.*....", supportTenths(995), {"g3", "g5"}},
               {"......*.*", all, {"g7", "g9"}}};
  d.parameters = {{"alignment", "examples/tandem9.aln (9 sequences, 500 columns)"},
                  {"replicates", "100, bootstrap"},
                  {"seed", "20240611"},
                  {"best score", "321"},
                  {"best trees", "1 rooted, 1 distinct unrooted"}};
  return d;
}

// A family of n copies by runs from a fixed seed: 1 to 3 copies at a time.
TreeArrays mixedTree(int n, unsigned seed) {
  std::vector<std::pair<int, int>> runs;
  int leaves = 2;
  while (leaves < n) {
    seed = seed * 1103515245u + 12345u;
    const int i = static_cast<int>((seed >> 8) % static_cast<unsigned>(leaves));
    const int length = std::min({1 + static_cast<int>((seed >> 20) % 3u), leaves - i, n - leaves});
    runs.push_back({i, i + length - 1});
    leaves += length;
  }
  return history_fixtures::treeOfRuns(n, runs);
}

// Each copy duplicated at every step: 2, 4, 8, ... copies, n a power of 2.
TreeArrays doublingTree(int n) {
  std::vector<std::pair<int, int>> runs;
  for (int leaves = 2; leaves < n; leaves *= 2) runs.push_back({0, leaves - 1});
  return history_fixtures::treeOfRuns(n, runs);
}

TreeArrays ladderTree(int n) {
  std::vector<std::pair<int, int>> runs;
  for (int leaves = 2; leaves < n; ++leaves) runs.push_back({leaves - 1, leaves - 1});
  return history_fixtures::treeOfRuns(n, runs);
}

// The report of a family of names.size() copies drawn as `first`, with a
// second best tree `second` drawn opened.
ReportData wideReport(const TreeArrays &first, const TreeArrays &second,
                      const std::vector<std::string> &names) {
  const int n = static_cast<int>(names.size());
  ReportData d;
  d.title = std::to_string(n) + " copies";
  for (const TreeArrays &t : {first, second}) {
    PictureInput p;
    p.tree = t;
    p.names = names;
    p.support = history_fixtures::spreadSupport(n);
    p.cladeSupport = history_fixtures::spreadSupport(n);
    p.facts = {2 * n, 2, 2, 100, 7};
    if (d.picture.names.empty()) {
      d.picture = p;
    } else {
      d.otherPictures.push_back(p);
    }
  }
  d.bestTreeCount = 2;
  for (int v = 0; v < 2 * n - 1; ++v) d.branchLengths.push_back(v == 0 ? 0 : (v * 7) % 5);
  d.parameters = {{"alignment", "wide.aln"}};
  return d;
}

// What the browser measures on a wide report; its verdict starts with "OK"
// and gives the figures, or lists the faults.
const char *const kMeasureScript = R"(<script>
const faults = [];
const doc = document.documentElement;
document.querySelectorAll('details').forEach(d => d.open = true);
let minName = Infinity, minLabel = Infinity;
document.querySelectorAll('svg.duplication-history, svg.phylogram').forEach((svg, k) => {
  const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
  const texts = [...svg.querySelectorAll('text')];
  const rects = texts.map(t => t.getBoundingClientRect());
  texts.forEach((t, i) => {
    const px = parseFloat(getComputedStyle(t).fontSize) * scale;
    if (t.classList.contains('name')) minName = Math.min(minName, px);
    else if (t.classList.contains('support') || t.classList.contains('clade-support')) minLabel = Math.min(minLabel, px);
    if (rects[i].right > doc.clientWidth + 0.5)
      faults.push('picture ' + k + ': "' + t.textContent + '" beyond the window');
  });
  for (let i = 0; i < rects.length; ++i)
    for (let j = i + 1; j < rects.length; ++j) {
      const a = rects[i], c = rects[j];
      if (a.left < c.right - 0.5 && c.left < a.right - 0.5 && a.top < c.bottom - 0.5 && c.top < a.bottom - 0.5)
        faults.push('picture ' + k + ': "' + texts[i].textContent + '" meets "' + texts[j].textContent + '"');
    }
});
if (doc.scrollWidth > doc.clientWidth)
  faults.push('the page scrolls sideways: ' + doc.scrollWidth + ' > ' + doc.clientWidth);
if (minName < 8) faults.push('a name drawn at ' + minName.toFixed(2) + ' px');
if (minLabel < 6) faults.push('a label drawn at ' + minLabel.toFixed(2) + ' px');
const figures = 'scrollWidth ' + doc.scrollWidth + ', clientWidth ' + doc.clientWidth +
  ', innerWidth ' + window.innerWidth + ', smallest name ' + minName.toFixed(2) +
  ' px, smallest label ' + minLabel.toFixed(2) + ' px';
const verdict = document.createElement('pre');
verdict.className = 'verdict';
verdict.textContent = faults.length ? faults.slice(0, 20).join('\n') + '\n' + figures : 'OK ' + figures;
document.body.appendChild(verdict);
</script>
)";

// A report with the measuring script before its end.
std::string measuredPage(const ReportData &d) {
  std::string html = reportHtml(d);
  html.insert(html.rfind("</body>"), kMeasureScript);
  return html;
}

// A page of pictures; its script writes "OK" or the faults it found into
// the element #verdict.
std::string layoutPage(const std::vector<PictureInput> &inputs) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>layout</title></head><body>\n";
  std::string boxes = "[";
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const HistoryPicture pic = drawHistory(inputs[k]);
    page += "<div>" + pic.svg + "</div>\n";
    boxes += std::string(k ? "," : "") + "[";
    for (std::size_t i = 0; i < pic.texts.size(); ++i) {
      const Box &b = pic.texts[i].box;
      boxes += std::string(i ? "," : "") + "[" + num(b.left) + "," + num(b.top) + "," +
               num(b.right) + "," + num(b.bottom) + "]";
    }
    boxes += "]";
  }
  boxes += "]";
  page += "<pre id=\"verdict\" class=\"verdict\">not run</pre>\n<script>\nconst kept = " + boxes +
          ";\n" + R"(
const faults = [];
const svgs = document.querySelectorAll('svg');
if (svgs.length !== kept.length) faults.push('pictures: ' + svgs.length);
svgs.forEach((svg, k) => {
  const origin = svg.getBoundingClientRect();
  const texts = svg.querySelectorAll('text');
  if (texts.length !== kept[k].length) faults.push('picture ' + k + ': ' + texts.length + ' texts');
  const rects = [];
  texts.forEach((t, i) => {
    const r = t.getBoundingClientRect();
    const b = {l: r.left - origin.left, t: r.top - origin.top, r: r.right - origin.left, b: r.bottom - origin.top};
    rects.push(b);
    const e = kept[k][i];
    if (!e) return;
    const tol = 0.75;
    if (r.width <= 0 || r.height <= 0) faults.push('picture ' + k + ' text ' + i + ' not rendered');
    if (b.l < e[0] - tol || b.t < e[1] - tol || b.r > e[2] + tol || b.b > e[3] + tol)
      faults.push('picture ' + k + ' text "' + t.textContent + '" drawn at ' +
                  [b.l, b.t, b.r, b.b].map(v => v.toFixed(1)) + ' outside its box ' + e);
  });
  for (let i = 0; i < rects.length; ++i)
    for (let j = i + 1; j < rects.length; ++j) {
      const a = rects[i], c = rects[j];
      if (a.l < c.r - 0.5 && c.l < a.r - 0.5 && a.t < c.b - 0.5 && c.t < a.b - 0.5)
        faults.push('picture ' + k + ': "' + texts[i].textContent + '" meets "' + texts[j].textContent + '"');
    }
});
document.getElementById('verdict').textContent = faults.length ? faults.join('\n') : 'OK';
</script></body></html>
)";
  return page;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: report_pages DIRECTORY\n";
    return 2;
  }
  const std::string dir = argv[1];
  try {
    const ReportData fixture = fixtureReport();
    writeFile(dir + "/fixture.html", reportHtml(fixture));
    std::string expect;
    for (const std::string &name : fixture.picture.names) expect += "name\t" + name + "\n";
    for (const auto &s : fixture.picture.support) {
      if (s) expect += "support\t" + supportLabel(*s) + "\n";
    }
    writeFile(dir + "/fixture.expect", expect);

    std::vector<PictureInput> pictures;
    for (const TreeArrays &t :
         {history_fixtures::blocks14Tree(), history_fixtures::ladder14Tree()}) {
      PictureInput in;
      in.tree = t;
      in.names = history_fixtures::longNames(14);
      in.support = history_fixtures::spreadSupport(14);
      in.cladeSupport = history_fixtures::spreadSupport(14);
      in.facts = {1234, 12, 3, 1000, 18446744073709551615ULL};
      pictures.push_back(in);
    }
    PictureInput small = fixture.picture;
    small.tree = history_fixtures::treeOfRuns(2, {});
    small.names = {"a", "b"};
    small.support = {supportTenths(0), std::nullopt, std::nullopt};
    pictures.push_back(small);
    writeFile(dir + "/layout.html", layoutPage(pictures));

    writeFile(dir + "/example.html", reportHtml(exampleReport()));

    writeFile(dir + "/wide40.html", measuredPage(wideReport(mixedTree(40, 40), ladderTree(40),
                                                            history_fixtures::longNames(40))));
    std::vector<std::string> names64;
    for (int r = 1; r <= 64; ++r) names64.push_back("IGHV3-" + std::to_string(r));
    writeFile(dir + "/wide64.html",
              measuredPage(wideReport(ladderTree(64), doublingTree(64), names64)));
  } catch (const std::exception &e) {
    std::cerr << "report_pages: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

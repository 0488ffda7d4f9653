// Writes the pages that the browser test renders, into the directory given:
//   fixture.html   the report of the tandem9 tree with names that need
//                  escaping and support values from 0 to 100;
//   fixture.expect what its text must hold: "name<TAB>x" and "support<TAB>x";
//   layout.html    pictures of 14 copies with long names, and a script that
//                  compares every text's rendered box with the box the layout
//                  kept for it and looks for two texts that meet;
//   example.html   the report of the bundled example tandem9 (100 bootstrap
//                  replicates, seed 20240611), as a brenvik run gave it.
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
  } catch (const std::exception &e) {
    std::cerr << "report_pages: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// The outputs that other tools and people read, checked on real runs of the
// built brenvik: the replicates' trees against PHYLIP consense, branch
// lengths against the score, summary.json against the summary, the tree on
// the terminal, the run log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "driver_fixtures.h"

namespace {

using brenvik::test::ladderRows;
using brenvik::test::phylipText;
using brenvik::test::ProgramResult;
using brenvik::test::runProgram;
using brenvik::test::slurp;
using brenvik::test::spit;
using brenvik::test::TempDir;
using nlohmann::json;

const std::string kBrenvik = BRENVIK_BIN;
const std::string kExamples = BRENVIK_EXAMPLES;
const std::string kConsense = "/usr/lib/phylip/bin/consense";

ProgramResult brenvik(const TempDir &dir, const std::vector<std::string> &args) {
  return runProgram(kBrenvik, args, dir / "scratch", dir.str());
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value after `label` on its line of the summary.
std::string summaryField(const std::string &summary, const std::string &label) {
  for (const std::string &line : linesOf(summary)) {
    if (line.rfind(label, 0) == 0) {
      const std::size_t at = line.find_first_not_of(' ', label.size());
      return at == std::string::npos ? "" : line.substr(at);
    }
  }
  return "";
}

// The groups of a Newick tree with names of letters, digits and '_', as
// sorted name lists, each with the label after its ')' (empty when none).
std::map<std::set<std::string>, std::string> newickGroups(const std::string &newick) {
  std::map<std::set<std::string>, std::string> groups;
  std::vector<std::set<std::string>> open;
  std::size_t i = 0;
  auto word = [&]() {
    const std::size_t start = i;
    while (i < newick.size() && (std::isalnum(static_cast<unsigned char>(newick[i])) ||
                                 newick[i] == '_' || newick[i] == '.')) {
      ++i;
    }
    return newick.substr(start, i - start);
  };
  while (i < newick.size()) {
    const char c = newick[i];
    if (c == '(') {
      open.emplace_back();
      ++i;
    } else if (c == ')') {
      ++i;
      std::set<std::string> members = open.back();
      open.pop_back();
      const std::string label = word();
      if (!open.empty()) {
        open.back().insert(members.begin(), members.end());
        groups[members] = label;
      }
    } else if (c == ',' || c == ';' || c == '\n') {
      ++i;
    } else if (c == ':') {
      ++i;
      word();
    } else {
      const std::string name = word();
      if (name.empty()) ADD_FAILURE() << "cannot read " << newick.substr(i);
      if (name.empty()) break;
      open.back().insert(name);
    }
  }
  return groups;
}

// The sum of the branch lengths of one Newick line.
long lengthSum(const std::string &newick) {
  static const std::regex length(":([0-9]+)");
  long sum = 0;
  for (auto it = std::sregex_iterator(newick.begin(), newick.end(), length);
       it != std::sregex_iterator(); ++it) {
    sum += std::stol((*it)[1]);
  }
  return sum;
}

// What consense (majority rule) makes of a tree file: each included set of
// names with its count, and the total weight.
struct ConsenseSets {
  double total = 0;
  std::map<std::set<std::string>, double> sets;
};

ConsenseSets runConsense(const std::string &trees) {
  TempDir dir("consense");
  spit(dir / "intree", trees);
  // Answers to the menu: C twice turns extended majority rule into plain
  // majority rule, Y runs.
  spit(dir / "answers", "C\nC\nY\n");
  const std::string command = "cd '" + dir.str() + "' && " + kConsense + " < answers > log 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << slurp(dir / "log");
  const std::vector<std::string> lines = linesOf(slurp(dir / "outfile"));
  // "Species in order:", then "  1. name" lines: the column of each name.
  std::vector<std::string> species;
  ConsenseSets out;
  bool inSets = false;
  static const std::regex speciesLine(R"(^\s+\d+\.\s+(\S+)\s*$)");
  static const std::regex setLine(R"(^([.* ]+?)\s+([0-9.]+)\s*$)");
  static const std::regex totalLine(R"(How many times out of\s+([0-9.]+))");
  for (const std::string &line : lines) {
    std::smatch m;
    if (line.find("Sets included in the consensus tree") != std::string::npos) inSets = true;
    if (line.find("Sets NOT included") != std::string::npos) inSets = false;
    if (!inSets && std::regex_match(line, m, speciesLine)) species.push_back(m[1]);
    if (inSets && std::regex_search(line, m, totalLine)) out.total = std::stod(m[1]);
    if (inSets && std::regex_match(line, m, setLine)) {
      std::string pattern = m[1];
      pattern.erase(std::remove(pattern.begin(), pattern.end(), ' '), pattern.end());
      EXPECT_EQ(pattern.size(), species.size()) << line;
      std::set<std::string> starred, dotted;
      for (std::size_t k = 0; k < pattern.size() && k < species.size(); ++k) {
        (pattern[k] == '*' ? starred : dotted).insert(species[k]);
      }
      out.sets[starred] = std::stod(m[2]);
      out.sets[dotted] = std::stod(m[2]);  // the same split, seen from the other side
    }
  }
  return out;
}

// Four rows A, B, C, D whose best trees hold the split {A,B}|{C,D}, and
// replicates of them, each with its tied best trees and how many of them
// hold {C,D}.
const std::string kFourRows = "4 4\nA AAAA\nB AAAA\nC CCCC\nD CCCC\n";
const std::string kAllOfThree = kFourRows;                                 // 3 of 3 trees
const std::string kHalfOfSix = "4 4\nA ACGT\nB ACGT\nC ACGT\nD ACGT\n";    // 3 of 6
const std::string kThreeOfFour = "4 4\nA AACC\nB ACAC\nC CAAC\nD CCAC\n";  // 3 of 4
const std::string kNoneOfOne = "4 4\nA AAAA\nB CCCC\nC AAAA\nD CCCC\n";    // 0 of 1

// A replicate file of `count` copies of each replicate, in the order given.
std::string replicateFile(const std::vector<std::pair<int, std::string>> &parts) {
  std::string text;
  for (const auto &[count, replicate] : parts) {
    for (int k = 0; k < count; ++k) text += replicate;
  }
  return text;
}

// 99 replicates whose 3 tied trees all hold {C,D} and one whose 6 tied trees
// hold it in 3: 99.5 %. A sum in double made it 99.49999999999969, so the
// Newick labels said 99 where support.tsv and consense said 99.5.
std::string nearlyAllReplicates() { return replicateFile({{99, kAllOfThree}, {1, kHalfOfSix}}); }

// The label consense's figures give a group: its percent rounded half up.
// consense writes counts with two decimals, summed from tree weights of six,
// so its percent is known to within `slack`; one that close to a half stands
// for the half (the exact supports of these runs are never that close to a
// half without being on it).
int labelFromConsense(double percent, double slack) {
  const double half = std::floor(percent) + 0.5;
  if (std::abs(percent - half) <= slack) return static_cast<int>(half + 0.5);
  return static_cast<int>(std::floor(percent + 0.5));
}

TEST(RunOutputs, ConsenseOnTheReplicateTreesGivesTheMajorityRuleConsensus) {
  if (!std::filesystem::exists(kConsense)) GTEST_SKIP() << kConsense << " is not installed";
  TempDir dir("outputs-consense");
  // A real example, and its first 30 columns, whose replicates tie often and
  // whose groups have less than full support.
  std::string shortText = "7 30\n";
  for (const std::string &line : linesOf(slurp(kExamples + "/tandem7.phy"))) {
    if (line.size() > 11 + 30) shortText += line.substr(0, 11 + 30) + "\n";
  }
  spit(dir / "short.phy", shortText);
  spit(dir / "four.phy", kFourRows);
  spit(dir / "nearly-all.phy", nearlyAllReplicates());
  spit(dir / "ladder64.phy", phylipText(ladderRows(64, 4)));
  struct Case {
    std::vector<std::string> args;
    double replicates;
    std::size_t groups;
    bool partial;  // some group has less than full support
  };
  const std::vector<Case> cases = {
      {{kExamples + "/tandem7.phy", "--bootstrap", "40", "--seed", "9"}, 40, 4, false},
      {{dir / "short.phy", "--bootstrap", "40", "--seed", "9"}, 40, 4, true},
      {{dir / "four.phy", "--replicates", dir / "nearly-all.phy"}, 100, 1, true},
      {{dir / "ladder64.phy", "--bootstrap", "20", "--seed", "5"}, 20, 61, true},  // > 30 rows
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string out = dir / "run";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out, "--force", "--quiet"});
    const ProgramResult r = brenvik(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string trees = slurp(out + "/bootstrap.nwk");
    EXPECT_NE(trees.find("[0."), std::string::npos) << "no replicate with tied trees";
    const std::size_t treeCount = linesOf(trees).size();
    EXPECT_GE(treeCount, c.replicates);  // one line per tree
    const ConsenseSets consense = runConsense(trees);
    EXPECT_NEAR(consense.total, c.replicates, 0.01 + 1e-6 * static_cast<double>(treeCount));
    const double slack = 100 * (0.01 + 1e-6 * static_cast<double>(treeCount)) / c.replicates;
    const auto groups = newickGroups(slurp(out + "/consensus.nwk"));
    EXPECT_EQ(groups.size(), c.groups) << slurp(out + "/consensus.nwk");
    bool partial = false;
    for (const auto &[members, label] : groups) {
      SCOPED_TRACE(*members.begin());
      ASSERT_EQ(consense.sets.count(members), 1u) << "a group consense does not include";
      const double percent = 100.0 * consense.sets.at(members) / consense.total;
      EXPECT_EQ(std::stoi(label), labelFromConsense(percent, slack)) << percent;
      partial = partial || percent < 100 - slack;
    }
    EXPECT_EQ(2 * groups.size(), consense.sets.size());  // each split from both sides
    EXPECT_EQ(partial, c.partial) << "groups of less than full support";
  }
}

// What stands after `"support": ` in summary.json, in the order written.
std::vector<std::string> jsonSupportTexts(const std::string &summary) {
  // The splits' supports, as written (the clades that follow have their own).
  const std::size_t from = summary.find("\"splits\"");
  const std::string text = summary.substr(from, summary.find("\"clades\"") - from);
  static const std::regex support(R"("support": ([^\n,}]*))");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), support);
       it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// The labels after the ')' of a Newick tree, in order.
std::vector<std::string> newickLabels(const std::string &newick) {
  static const std::regex label(R"(\)([0-9]+))");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(newick.begin(), newick.end(), label);
       it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// Replicates whose tied trees share their votes: every file shows the one
// exact support, rounded half up as that file rounds.
TEST(RunOutputs, EveryFileShowsTheSupportOfOneExactValue) {
  TempDir dir("outputs-one-value");
  spit(dir / "four.phy", kFourRows);
  struct Case {
    const char *what;
    std::string replicates;
    const char *json, *table, *label, *consensus;
  };
  const Case cases[] = {
      {"99.5 %", nearlyAllReplicates(), "99.5", "99.5", "100", "(A,B,(C,D)100);\n"},
      {"6 thirds of 2 replicates", replicateFile({{2, kAllOfThree}}), "100", "100.0", "100",
       "(A,B,(C,D)100);\n"},
      {"exactly half: no majority", replicateFile({{1, kAllOfThree}, {1, kNoneOfOne}}), "50",
       "50.0", "50", "(A,B,C,D);\n"},
      {"1 + 3/4 of 3", replicateFile({{1, kAllOfThree}, {1, kThreeOfFour}, {1, kNoneOfOne}}),
       "58.333333333", "58.3", "58", "(A,B,(C,D)58);\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    spit(dir / "replicates.phy", c.replicates);
    const std::string out = dir / "run";
    const ProgramResult r = brenvik(
        dir, {dir / "four.phy", "--replicates", dir / "replicates.phy", "--out", out, "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(jsonSupportTexts(slurp(out + "/summary.json")), std::vector<std::string>{c.json});
    const std::vector<std::string> table = linesOf(slurp(out + "/support.tsv"));
    EXPECT_EQ(table.back(), std::string("..**\t") + c.table + "\tC,D");
    // The reference tree's one split is labelled once, or at both children
    // of its root.
    for (const std::string &label : newickLabels(slurp(out + "/support.nwk"))) {
      EXPECT_EQ(label, c.label);
    }
    EXPECT_FALSE(newickLabels(slurp(out + "/support.nwk")).empty());
    EXPECT_EQ(slurp(out + "/consensus.nwk"), c.consensus);
    const std::string report = slurp(out + "/report.html");
    EXPECT_NE(report.find(std::string("<span class=\"num\">") + c.table + "</span>"),
              std::string::npos);
    bool labelled = false;  // a split's support label of the picture reads c.label
    for (std::size_t at = report.find("<text class=\"support\""); at != std::string::npos;
         at = report.find("<text class=\"support\"", at + 1)) {
      const std::size_t end = report.find("</text>", at);
      labelled = labelled || report.compare(report.rfind('>', end) + 1,
                                            end - report.rfind('>', end) - 1, c.label) == 0;
    }
    EXPECT_TRUE(labelled) << c.label;
    EXPECT_NE(r.out.find(std::string("--") + c.label + "-+"), std::string::npos) << r.out;
  }
}

// 31 to 64 rows, beyond the module's 32-bit split codes: the run writes every
// output, and the consensus, support.tsv and support.nwk agree.
TEST(RunOutputs, ThirtyOneToSixtyFourRowsWriteEveryOutput) {
  TempDir dir("outputs-64-rows");
  for (int rows : {40, 64}) {
    SCOPED_TRACE(rows);
    spit(dir / "ladder.phy", phylipText(ladderRows(rows, 4)));
    const std::string out = dir / "run";
    const ProgramResult r = brenvik(
        dir, {dir / "ladder.phy", "--bootstrap", "20", "--seed", "5", "--out", out, "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("-- s" + std::to_string(rows) + "\n"), std::string::npos) << r.out;
    std::set<std::string> present;
    for (const auto &e : std::filesystem::directory_iterator(out))
      present.insert(e.path().filename().string());
    for (const char *file : {"best.trees", "best.nwk", "best.consensus.nwk", "distinct.trees",
                             "distinct.nwk", "bootstrap.nwk", "consensus.nwk", "support.tsv",
                             "support.nwk", "report.html", "summary.json", "brenvik.log"}) {
      EXPECT_EQ(present.count(file), 1u) << file;
    }
    // The support of each split of the reference tree, by its side away
    // from s1, as support.nwk labels it.
    const std::string first = "s1";
    std::set<std::string> all;
    for (int k = 1; k <= rows; ++k) all.insert("s" + std::to_string(k));
    std::map<std::set<std::string>, std::string> labelled;
    for (const auto &[members, label] : newickGroups(slurp(out + "/support.nwk"))) {
      if (label.empty()) continue;
      std::set<std::string> away;
      std::set_difference(all.begin(), all.end(), members.begin(), members.end(),
                          std::inserter(away, away.end()));
      labelled[members.count(first) ? away : members] = label;
    }
    std::size_t majorities = 0;
    for (const std::string &line : linesOf(slurp(out + "/support.tsv"))) {
      const std::size_t tab = line.find('\t');
      if (line[0] == '#' || line.rfind("pattern", 0) == 0) continue;
      if (std::stod(line.substr(tab + 1)) > 50) ++majorities;
    }
    const auto consensus = newickGroups(slurp(out + "/consensus.nwk"));
    EXPECT_EQ(consensus.size(), majorities);
    for (const auto &[members, label] : consensus) {
      ASSERT_EQ(labelled.count(members), 1u) << *members.begin();
      EXPECT_EQ(labelled.at(members), label) << *members.begin();
    }
    const json j = json::parse(slurp(out + "/summary.json"));
    EXPECT_EQ(j["splits"].size(), static_cast<std::size_t>(rows - 3));
    EXPECT_EQ(j["consensus"].get<std::string>() + "\n", slurp(out + "/consensus.nwk"));
    EXPECT_NE(slurp(out + "/brenvik.log").find(std::to_string(rows) + " sequences"),
              std::string::npos);
  }
}

TEST(RunOutputs, BranchLengthsAddUpToTheScoreOfEveryBestTree) {
  TempDir dir("outputs-lengths");
  for (const char *name : {"tandem6.fasta", "tandem7.phy", "tandem9.aln"}) {
    SCOPED_TRACE(name);
    const std::string out = dir / name;
    const ProgramResult r =
        brenvik(dir, {kExamples + "/" + name, "--bootstrap", "3", "--out", out, "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    const long score = std::stol(summaryField(r.out, "best score"));
    for (const char *file : {"best.nwk", "distinct.nwk", "support.nwk"}) {
      const std::vector<std::string> lines = linesOf(slurp(out + "/" + file));
      ASSERT_FALSE(lines.empty()) << file;
      for (const std::string &line : lines)
        EXPECT_EQ(lengthSum(line), score) << file << ": " << line;
    }
  }
}

TEST(RunOutputs, SummaryJsonAgreesWithTheSummaryAndTheFiles) {
  TempDir dir("outputs-json");
  const std::string out = dir / "run";
  // --keep-within adds near.tsv, which the list of files must name too.
  const ProgramResult r = brenvik(dir, {kExamples + "/tandem6.fasta", "--bootstrap", "6", "--seed",
                                        "12", "--keep-within", "2", "--out", out, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(slurp(out + "/summary.json"));
  ASSERT_TRUE(j["best_score"].is_number_integer());
  EXPECT_EQ(std::to_string(j["best_score"].get<int>()), summaryField(r.out, "best score"));
  EXPECT_EQ(j["replicates"], 6);
  EXPECT_EQ(j["seed"], 12);
  EXPECT_EQ(summaryField(r.out, "seed"), "12");
  EXPECT_EQ(summaryField(r.out, "best trees"),
            std::to_string(j["best_trees"].size()) + " rooted, " +
                std::to_string(j["distinct_unrooted_trees"].get<int>()) + " distinct unrooted");
  EXPECT_EQ(j["alignment"]["format"], "fasta");
  // The trees are those of best.nwk, in its order.
  std::vector<std::string> best;
  for (const auto &t : j["best_trees"]) best.push_back(t.get<std::string>());
  EXPECT_EQ(best, linesOf(slurp(out + "/best.nwk")));
  // The splits are the rows of support.tsv.
  std::vector<std::string> table = linesOf(slurp(out + "/support.tsv"));
  table.erase(table.begin(),
              std::find(table.begin(), table.end(), "pattern\tsupport\tsequences") + 1);
  ASSERT_EQ(j["splits"].size(), table.size());
  for (std::size_t k = 0; k < table.size(); ++k) {
    const json &s = j["splits"][k];
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f", s["support"].get<double>());
    std::string names;
    for (const auto &n : s["sequences"]) names += (names.empty() ? "" : ",") + n.get<std::string>();
    EXPECT_EQ(s["pattern"].get<std::string>() + "\t" + percent + "\t" + names, table[k]);
  }
  EXPECT_EQ(j["consensus"].get<std::string>() + "\n", slurp(out + "/consensus.nwk"));
  // The files listed are the files of the directory.
  std::set<std::string> listed, present;
  for (const auto &f : j["files"]) listed.insert(f.get<std::string>());
  for (const auto &e : std::filesystem::directory_iterator(out))
    present.insert(e.path().filename().string());
  EXPECT_EQ(listed, present);
}

TEST(RunOutputs, TheTreeFollowsTheSummaryUnlessQuiet) {
  TempDir dir("outputs-terminal");
  const std::vector<std::string> args = {kExamples + "/tandem6.fasta", "--bootstrap", "4", "--out",
                                         dir / "run"};
  const ProgramResult loud = brenvik(dir, args);
  ASSERT_EQ(loud.status, 0) << loud.err;
  std::vector<std::string> quietArgs = args;
  quietArgs.insert(quietArgs.end(), {"--force", "--quiet"});
  const ProgramResult quiet = brenvik(dir, quietArgs);
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  // The quiet output is the summary alone (the time aside), and starts the loud one.
  const std::regex time("time +[0-9.]+ s");
  const std::string quietOut = std::regex_replace(quiet.out, time, "time");
  const std::string loudOut = std::regex_replace(loud.out, time, "time");
  ASSERT_EQ(loudOut.substr(0, quietOut.size()), quietOut);
  EXPECT_EQ(quietOut.find('+'), std::string::npos);
  const std::string drawing = loudOut.substr(quietOut.size());
  for (const char *name : {"g1", "g2", "g3", "g4", "g5", "g6"}) {
    EXPECT_NE(drawing.find(std::string("-- ") + name + "\n"), std::string::npos) << drawing;
  }
  EXPECT_NE(drawing.find("--+"), std::string::npos) << drawing;  // the root
}

TEST(RunOutputs, TheLogRecordsTheRun) {
  TempDir dir("outputs-log");
  const std::string out = dir / "run";
  const ProgramResult r = brenvik(dir, {kExamples + "/tandem9.aln", "--bootstrap", "2", "--threads",
                                        "2", "--out", out, "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = slurp(out + "/brenvik.log");
  for (const std::string &part :
       {"command:   " + kBrenvik + " " + kExamples +
            "/tandem9.aln --bootstrap 2 --threads 2 --out " + out + " --quiet\n",
        std::string("running:   2 threads in this process\n"),
        std::string("input:     " + kExamples +
                    "/tandem9.aln: native layout, 9 sequences, 500 columns\n"),
        std::string("warnings:  none\n"), std::string("started:   "), std::string("ended:     "),
        "summary:\n" + r.out}) {
    EXPECT_NE(log.find(part), std::string::npos) << part << "\nin\n" << log;
  }
  EXPECT_TRUE(log.find("kernel:    AVX-512\n") != std::string::npos ||
              log.find("kernel:    AVX2\n") != std::string::npos ||
              log.find("kernel:    portable\n") != std::string::npos)
      << log;
}

}  // namespace

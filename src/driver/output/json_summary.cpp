#include "driver/output/json_summary.h"

#include <nlohmann/json.hpp>

namespace brenvik::driver {

namespace {

using nlohmann::ordered_json;

ordered_json textOrNull(const std::optional<std::string> &s) {
  return s ? ordered_json(*s) : ordered_json(nullptr);
}

// The gap in percent, to two decimals.
double gapPercentRounded(int best, int lowerBound) {
  if (best <= 0) return 0.0;
  const long long hundredths = (10000LL * (best - lowerBound) * 2 + best) / (2LL * best);
  return static_cast<double>(hundredths) / 100.0;
}

// The JSON library writes a double by Grisu2, which now and then gives 17
// digits where fewer name the same double (16.901408451000002 for
// 16.901408451), so a support goes in as its decimal text in a string and
// is made a number once the document is written. The key's text, `"support":
// "`, stands only where the key does: inside a written string every quote is
// escaped.
const std::string kSupportKey = "support";

std::string supportsAsNumbers(const std::string &text) {
  const std::string quoted = "\"" + kSupportKey + "\": \"";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, from)) {
    const std::size_t value = at + quoted.size();
    const std::size_t end = text.find('"', value);  // a decimal holds no quote
    out.append(text, from, value - 1 - from);       // up to the opening quote
    out.append(text, value, end - value);
    from = end + 1;
  }
  return out.append(text, from, std::string::npos);
}

}  // namespace

std::string summaryJson(const JsonSummary &s) {
  ordered_json j;
  j["version"] = s.version;
  j["alignment"] = {{"file", s.alignment},
                    {"format", s.format},
                    {"sequences", s.rows},
                    {"columns", s.columns},
                    {"variable_sites", s.variableSites},
                    {"informative_sites", s.informativeSites},
                    {"gap_fraction", s.gapFraction}};
  j["best_score"] = s.bestScore;
  j["proven_optimal"] = s.proven;
  j["lower_bound"] = s.proven ? s.bestScore : s.lowerBound;
  j["gap"] = s.proven ? 0.0 : gapPercentRounded(s.bestScore, s.lowerBound);
  ordered_json trees = ordered_json::array();
  for (const std::string &t : s.bestTrees) trees.push_back(t);
  j["best_trees"] = trees;
  j["best_trees_rooted"] = s.bestTrees.size();
  j["distinct_unrooted_trees"] = s.distinctTrees;
  j["branch_lengths"] = s.branchLengths;
  j["replicates"] = s.replicates;
  j["replicates_resumed"] = s.replicatesResumed;
  j["replicates_not_proven"] = s.replicatesNotProven;
  j["bootstrap"] = s.bootstrap;
  j["seed"] = s.seed ? ordered_json(*s.seed) : ordered_json(nullptr);
  ordered_json splits = ordered_json::array();
  for (const SupportRow &row : s.splits) {
    ordered_json names = ordered_json::array();
    for (const std::string &n : row.sequences) names.push_back(n);
    splits.push_back(
        {{"pattern", row.pattern}, {"sequences", names}, {kSupportKey, row.support.decimal()}});
  }
  j["splits"] = splits;
  ordered_json clades = ordered_json::array();
  for (const CladeRow &row : s.clades) {
    ordered_json names = ordered_json::array();
    for (const std::string &n : row.sequences) names.push_back(n);
    ordered_json clade = {{"kind", row.kind}};
    if (row.event > 0) clade["event"] = row.event;
    clade["pattern"] = row.pattern;
    clade["sequences"] = names;
    clade[kSupportKey] = row.support.decimal();
    clades.push_back(clade);
  }
  j["clades"] = clades;
  j["consensus"] = textOrNull(s.consensus);
  j["best_consensus"] = textOrNull(s.bestConsensus);
  j["unconstrained_score"] = s.unconstrainedScore;
  j["model_fit"] = {{"extra_steps", s.extraSteps},
                    {"test", "Templeton's Wilcoxon signed-rank test over columns, one-sided"},
                    {"p_value", s.fitP}};
  j["seconds"] = s.seconds;
  j["running"] = s.running;
  j["output_directory"] = s.outDir;
  ordered_json files = ordered_json::array();
  for (const std::string &f : s.files) files.push_back(f);
  j["files"] = files;
  j["warnings"] = s.warnings;
  // Names come from outside: invalid UTF-8 is replaced (U+FFFD), not refused.
  return supportsAsNumbers(j.dump(2, ' ', false, ordered_json::error_handler_t::replace)) + "\n";
}

}  // namespace brenvik::driver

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
    splits.push_back({{"pattern", row.pattern}, {"sequences", names}, {"support", row.percent}});
  }
  j["splits"] = splits;
  j["consensus"] = textOrNull(s.consensus);
  j["best_consensus"] = textOrNull(s.bestConsensus);
  j["seconds"] = s.seconds;
  j["running"] = s.running;
  j["output_directory"] = s.outDir;
  ordered_json files = ordered_json::array();
  for (const std::string &f : s.files) files.push_back(f);
  j["files"] = files;
  j["warnings"] = s.warnings;
  // Names come from outside: invalid UTF-8 is replaced (U+FFFD), not refused.
  return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace brenvik::driver

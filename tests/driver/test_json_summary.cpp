// summary.json: read back with a JSON parser, every field as given, a null
// seed and consensus when there are none, and valid JSON whatever the names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "driver/output/json_summary.h"
#include "driver_fixtures.h"

namespace {

using namespace brenvik::driver;
using brenvik::test::supportTenths;
using nlohmann::json;

// A summary with awkward values: quotes in the file name and a seed beyond the signed 64-bit
// range. The bootstrap flag and the best consensus are left untouched, so the tests see their
// defaults, true and null.
JsonSummary sample() {
  JsonSummary s;
  s.version = "0.1.0";
  s.alignment = "dir/genes \"7\".phy";
  s.format = "phylip";
  s.rows = 4;
  s.columns = 30;
  s.bestScore = 17;
  s.bestTrees = {"((A:1,B:2):0,(C:3,D:4):7);", "(A:1,(B:2,(C:3,D:4):7):0);"};
  s.bestTreesRooted = 5;  // the list holds the first two (--max-trees)
  s.explored = 1234567;
  s.distinctTrees = 1;
  s.branchLengths = "ACCTRAN";
  s.replicates = 100;
  s.replicatesResumed = 40;
  s.seed = UINT64_MAX;
  // supportTenths counts tenths of a percent, so 875 reads back as 87.5.
  s.splits = {{"..**", supportTenths(875), {"C", "D"}}};
  s.consensus = "(A,B,(C,D)88);";
  s.outDir = "out";
  s.seconds = 1.5;
  s.running = "PVM: 3 hosts, 4 workers at once; units answered: h0 9 (2 workers)";
  s.files = {"best.nwk", "summary.json"};
  return s;
}

TEST(JsonSummary, ReadsBackAsGiven) {
  const json j = json::parse(summaryJson(sample()));
  EXPECT_EQ(j["version"], "0.1.0");
  EXPECT_EQ(j["alignment"]["file"], "dir/genes \"7\".phy");
  EXPECT_EQ(j["alignment"]["format"], "phylip");
  EXPECT_EQ(j["alignment"]["sequences"], 4);
  EXPECT_EQ(j["alignment"]["columns"], 30);
  // The parser's comparison treats 17 and 17.0 as equal, so the type has to be checked apart from
  // the value.
  ASSERT_TRUE(j["best_score"].is_number_integer());
  EXPECT_EQ(j["best_score"], 17);
  EXPECT_EQ(j["best_trees"], json(sample().bestTrees));
  EXPECT_EQ(j["best_trees_rooted"], 5);
  EXPECT_EQ(j["explored"], 1234567);
  EXPECT_EQ(j["distinct_unrooted_trees"], 1);
  EXPECT_EQ(j["branch_lengths"], "ACCTRAN");
  ASSERT_TRUE(j["replicates"].is_number_integer());
  EXPECT_EQ(j["replicates"], 100);
  EXPECT_EQ(j["replicates_resumed"], 40);
  EXPECT_EQ(j["bootstrap"], true);
  EXPECT_EQ(j["seed"].get<std::uint64_t>(), UINT64_MAX);  // all 64 bits
  ASSERT_EQ(j["splits"].size(), 1u);
  EXPECT_EQ(j["splits"][0]["pattern"], "..**");
  EXPECT_EQ(j["splits"][0]["sequences"], json({"C", "D"}));
  EXPECT_DOUBLE_EQ(j["splits"][0]["support"].get<double>(), 87.5);
  EXPECT_EQ(j["consensus"], "(A,B,(C,D)88);");
  EXPECT_TRUE(j["best_consensus"].is_null());
  EXPECT_DOUBLE_EQ(j["seconds"].get<double>(), 1.5);
  EXPECT_EQ(j["running"], "PVM: 3 hosts, 4 workers at once; units answered: h0 9 (2 workers)");
  EXPECT_EQ(j["output_directory"], "out");
  EXPECT_EQ(j["files"], json({"best.nwk", "summary.json"}));
}

TEST(JsonSummary, ReplicatesFromAFileHaveNoSeed) {
  JsonSummary s = sample();
  s.bootstrap = false;
  s.seed.reset();
  s.replicates = 0;
  s.splits.clear();
  s.consensus.reset();
  const json j = json::parse(summaryJson(s));
  EXPECT_TRUE(j["seed"].is_null());
  EXPECT_TRUE(j["consensus"].is_null());
  // No splits gives an empty array, not null, so a reader can loop over it without a special case.
  EXPECT_TRUE(j["splits"].is_array());
  EXPECT_TRUE(j["splits"].empty());
}

TEST(JsonSummary, NamesThatAreNoUtf8StillGiveValidJson) {
  JsonSummary s = sample();
  // The byte e9 alone is no complete UTF-8 sequence and is replaced by U+FFFD, written ef bf bd.
  // The second name is valid UTF-8 and stays as it is, and the tab survives by being escaped.
  s.splits = {{"..**", supportTenths(500), {"caf\xe9", "\xc3\xa9t\xc3\xa9", "tab\there"}}};
  const json j = json::parse(summaryJson(s));  // throws on invalid UTF-8
  EXPECT_EQ(j["splits"][0]["sequences"][0], "caf\xef\xbf\xbd");
  EXPECT_EQ(j["splits"][0]["sequences"][1], "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(j["splits"][0]["sequences"][2], "tab\there");
}

// Each support is written as its decimal, never as the nearest double's
// digits (the JSON library writes 16.901408451 as 16.901408451000002), and a
// name that holds the key's text stays a name.
TEST(JsonSummary, SupportsAreTheirDecimalsWithoutNoise) {
  JsonSummary s = sample();
  s.splits.clear();
  // Covers every fraction up to 150 replicates; 12 of 71 gives the 16.901408451 named above.
  for (long whole = 1; whole <= 150; ++whole) {
    for (long part = 0; part <= whole; ++part) {
      s.splits.push_back({"..**", SupportPercent(mpq_class(part, whole)), {"C", "D"}});
    }
  }
  // Inside a JSON string the quotes of this name are escaped, so the search for the key below does
  // not stop at it.
  s.splits.push_back({"..**", SupportPercent(mpq_class(1, 3)), {"\"support\": \"12\"", "D"}});
  const std::string text = summaryJson(s);
  const json j = json::parse(text);
  ASSERT_EQ(j["splits"].size(), s.splits.size());
  std::size_t at = 0;
  for (std::size_t k = 0; k < s.splits.size(); ++k) {
    const std::string decimal = s.splits[k].support.decimal();
    // The line break right after the number makes any extra digit fail the comparison.
    const std::string expected = "\"support\": " + decimal + "\n";
    at = text.find("\"support\": ", at);
    ASSERT_EQ(text.compare(at, expected.size(), expected), 0)
        << text.substr(at, expected.size()) << " for " << decimal;
    // Steps past this match so that the next search finds the key of the next split; text and list
    // are walked in the same order.
    ++at;
    EXPECT_EQ(j["splits"][k]["support"].get<double>(), std::stod(decimal)) << decimal;
  }
  EXPECT_EQ(j["splits"].back()["sequences"][0], "\"support\": \"12\"");
  // Index 0 is 0 of 1 and index 1 is 1 of 1. A whole percentage is written without a decimal
  // point, so the parser reads an integer.
  EXPECT_TRUE(j["splits"][1]["support"].is_number_integer());  // 1 of 1 reads 100
  EXPECT_EQ(j["splits"][1]["support"], 100);
}

}  // namespace

// The command line: fields read from options, defaults, and the messages of
// bad command lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/cli/options.h"

namespace {

using brenvik::driver::CommandLine;
using brenvik::driver::Options;
using brenvik::driver::parseCommandLine;
using brenvik::driver::UsageError;
using brenvik::driver::validateOptions;

// Runs the two stages in the order they depend on: parseCommandLine builds the CommandLine, then
// validateOptions works on cl.options before the copy is returned, so the checks see the options
// as they stand after validation. A UsageError from either stage passes through to the caller,
// which the test of malformed time limits relies on.
Options parsedAndValidated(const std::vector<std::string> &args) {
  CommandLine cl = parseCommandLine(args);
  EXPECT_EQ(cl.action, CommandLine::Action::Run);
  validateOptions(cl.options);
  return cl.options;
}

TEST(Options, DefaultsOfAPlainRun) {
  const Options o = parsedAndValidated({"data/genes.phy"});
  EXPECT_EQ(o.alignment, "data/genes.phy");
  EXPECT_EQ(o.format, "auto");
  EXPECT_FALSE(o.unknownAsGap);
  EXPECT_EQ(o.bootstrap, 100);
  // Tells the default 100 from a number typed by the user. Without it --replicates alone could not
  // be told from --bootstrap with --replicates, which is refused.
  EXPECT_FALSE(o.bootstrapGiven);
  EXPECT_EQ(o.seed, brenvik::driver::kDefaultSeed);
  EXPECT_TRUE(o.replicates.empty());
  // The number depends on the machine that runs the test, so a lower bound is all that can be
  // asked.
  EXPECT_GE(o.threads, 1);  // one per core
  EXPECT_FALSE(o.pvm);
  // The directory is dropped, the extension is kept and the suffix is added: data/genes.phy gives
  // genes.phy.brenvik.
  EXPECT_EQ(o.out, "genes.phy.brenvik");  // in the current directory
  EXPECT_FALSE(o.force);
  EXPECT_FALSE(o.resume);
  EXPECT_FALSE(o.verbose);
  EXPECT_EQ(o.maxTrees, brenvik::driver::kDefaultMaxTrees);
}

// One accepted command line with the check of what it must set. The checks use EXPECT macros, so a
// wrong field is reported and the later rows still run.
struct FieldCase {
  std::vector<std::string> args;
  std::function<void(const Options &)> check;
};

TEST(Options, EachOptionSetsItsField) {
  // The parts of a duration add up: 1h30m5s is 3600 + 1800 + 5 = 5405 seconds, and a bare 45
  // counts as seconds. 30d, which is 2592000 seconds, is accepted here, while 31d is refused
  // further down.
  const std::vector<FieldCase> cases = {
      {{"a.fa", "--format", "fasta"}, [](const Options &o) { EXPECT_EQ(o.format, "fasta"); }},
      {{"a.fa", "--format=phylip"}, [](const Options &o) { EXPECT_EQ(o.format, "phylip"); }},
      {{"a.fa", "--unknown-as-gap"}, [](const Options &o) { EXPECT_TRUE(o.unknownAsGap); }},
      {{"a.fa", "--bootstrap", "0"},
       [](const Options &o) {
         // Zero is a valid count, so whether the option was given cannot be read from the number;
         // the flag has to be true here as well.
         EXPECT_EQ(o.bootstrap, 0);
         EXPECT_TRUE(o.bootstrapGiven);
       }},
      {{"--bootstrap", "1000000", "a.fa"},
       [](const Options &o) {
         // The upper end of the range; 1000001 is among the refused values. The option stands
         // before the file name, so its value must be consumed and not be taken for the alignment.
         EXPECT_EQ(o.bootstrap, 1000000);
         EXPECT_EQ(o.alignment, "a.fa");
       }},
      {{"a.fa", "--seed", "18446744073709551615"},
       [](const Options &o) {
         // 2^64 - 1, the largest seed. One more is refused below, so the value has to be read as
         // unsigned 64-bit with a check for overflow.
         EXPECT_EQ(o.seed, 18446744073709551615ULL);
         EXPECT_TRUE(o.seedGiven);
       }},
      {{"a.fa", "--seed", "010"}, [](const Options &o) { EXPECT_EQ(o.seed, 10u); }},  // not octal
      {{"a.fa", "--replicates", "reps.txt"},
       [](const Options &o) { EXPECT_EQ(o.replicates, "reps.txt"); }},
      {{"a.fa", "--threads", "3"}, [](const Options &o) { EXPECT_EQ(o.threads, 3); }},
      {{"a.fa", "--pvm"},
       [](const Options &o) {
         EXPECT_TRUE(o.pvm);
         // With --pvm and no --workers both counts stay 0, unlike a plain run, where threads is at
         // least 1.
         EXPECT_EQ(o.workers, 0);  // one per core of the virtual machine
         EXPECT_EQ(o.threads, 0);
       }},
      {{"a.fa", "--pvm", "--workers", "8", "--hostfile", "hosts", "--batch", "5", "--search",
        "exhaustive"},
       [](const Options &o) {
         // The row also names --search exhaustive because validation refuses --batch over PVM
         // without it.
         EXPECT_EQ(o.workers, 8);
         EXPECT_EQ(o.hostfile, "hosts");
         EXPECT_EQ(o.batch, 5);
       }},
      {{"a.fa", "--pvm", "--unit-timeout", "86400"},
       [](const Options &o) { EXPECT_EQ(o.unitTimeout, 86400); }},
      {{"a.fa", "--out", "runs/one"}, [](const Options &o) { EXPECT_EQ(o.out, "runs/one"); }},
      {{"dir/sub/x.aln"}, [](const Options &o) { EXPECT_EQ(o.out, "x.aln.brenvik"); }},
      {{"a.fa", "--force"}, [](const Options &o) { EXPECT_TRUE(o.force); }},
      {{"a.fa", "--resume"}, [](const Options &o) { EXPECT_TRUE(o.resume); }},
      {{"a.fa", "--verbose"}, [](const Options &o) { EXPECT_TRUE(o.verbose); }},
      {{"a.fa", "--time-limit", "90s"}, [](const Options &o) { EXPECT_EQ(o.timeLimit, 90); }},
      {{"a.fa", "--time-limit", "10m"}, [](const Options &o) { EXPECT_EQ(o.timeLimit, 600); }},
      {{"a.fa", "--time-limit", "2h"}, [](const Options &o) { EXPECT_EQ(o.timeLimit, 7200); }},
      {{"a.fa", "--time-limit", "1h30m5s"}, [](const Options &o) { EXPECT_EQ(o.timeLimit, 5405); }},
      {{"a.fa", "--time-limit", "30d"},
       [](const Options &o) { EXPECT_EQ(o.timeLimit, 30 * 86400); }},
      {{"a.fa", "--time-limit", "45"}, [](const Options &o) { EXPECT_EQ(o.timeLimit, 45); }},
      {{"a.fa", "--max-trees", "1"}, [](const Options &o) { EXPECT_EQ(o.maxTrees, 1); }},
      {{"a.fa", "--max-trees", "1000000000"},
       [](const Options &o) { EXPECT_EQ(o.maxTrees, 1000000000); }},
      {{"--", "-odd-name.fa"}, [](const Options &o) { EXPECT_EQ(o.alignment, "-odd-name.fa"); }},
  };
  for (const FieldCase &c : cases) {
    // Adds the arguments to the report of any failed check, since the rows share one loop. A
    // UsageError thrown for a row would end the whole test, not just that row.
    SCOPED_TRACE(testing::PrintToString(c.args));
    c.check(parsedAndValidated(c.args));
  }
}

// A refused command line. The first test that uses it looks for message inside the error text, the
// test of mistyped options compares it with the whole text.
struct ErrorCase {
  std::vector<std::string> args;
  std::string message;  // a part of the one-line message
};

TEST(Options, BadCommandLinesAreRefusedWithTheirReason) {
  // Numeric limits are tried one step outside: -1 and 1000001 for the range 0 to 1000000, and 2^64
  // for the seed. Text that merely starts with a number, such as 12abc, is quoted back whole
  // instead of being read as 12.
  const std::vector<ErrorCase> cases = {
      {{}, "ALIGNMENT is required"},
      {{"a.fa", "b.fa"}, "b.fa"},
      {{"a.fa", "--no-such-option"}, "--no-such-option"},
      {{"a.fa", "--format", "genbank"}, "genbank"},
      {{"a.fa", "--bootstrap"}, "--bootstrap"},
      {{"a.fa", "--bootstrap", "-1"}, "--bootstrap needs a whole number from 0 to 1000000"},
      {{"a.fa", "--bootstrap", "1000001"}, "--bootstrap needs a whole number from 0 to 1000000"},
      {{"a.fa", "--bootstrap", "12abc"}, "not '12abc'"},
      {{"a.fa", "--bootstrap", "0x10"}, "not '0x10'"},
      {{"a.fa", "--bootstrap", "+5"}, "not '+5'"},
      {{"a.fa", "--max-trees", "0"}, "--max-trees needs a whole number from 1 to 1000000000"},
      {{"a.fa", "--max-trees", "-3"}, "--max-trees needs a whole number from 1 to 1000000000"},
      {{"a.fa", "--max-trees", "1000000001"}, "not '1000000001'"},
      {{"a.fa", "--max-trees", "2k"}, "not '2k'"},
      {{"a.fa", "--search", "heuristic", "--max-trees", "5"}, "--max-trees needs --search exact"},
      {{"a.fa", "--bootstrap", ""}, "--bootstrap needs a whole number from 0 to 1000000, not ''"},
      {{"a.fa", "--seed", "18446744073709551616"}, "--seed needs a whole number"},
      {{"a.fa", "--threads", "0"}, "--threads needs a whole number from 1 to 1024"},
      {{"a.fa", "--pvm", "--workers", "0"}, "--workers needs a whole number from 1"},
      {{"a.fa", "--pvm", "--batch", "0"}, "--batch needs a whole number from 1"},
      {{"a.fa", "--bootstrap", "5", "--replicates", "r.txt"},
       "--bootstrap and --replicates exclude each other"},
      {{"a.fa", "--seed", "5", "--replicates", "r.txt"}, "--seed applies to resampled"},
      {{"a.fa", "--force", "--resume"}, "--force and --resume exclude each other"},
      {{"a.fa", "--workers", "4"}, "--workers needs --pvm"},
      {{"a.fa", "--hostfile", "h"}, "--hostfile needs --pvm"},
      {{"a.fa", "--batch", "4"}, "--batch needs --pvm"},
      {{"a.fa", "--unit-timeout", "4"}, "--unit-timeout needs --pvm"},
      {{"a.fa", "--pvm", "--unit-timeout", "0"},
       "--unit-timeout needs a whole number from 1 to 86400"},
      {{"a.fa", "--pvm", "--batch", "2"}, "--batch applies to --search exhaustive over PVM"},
      {{"a.fa", "--pvm", "--search", "exhaustive", "--unit-timeout", "9"},
       "--unit-timeout applies to the exact search"},
      {{"a.fa", "--pvm", "--threads", "2"}, "with --pvm use --workers"},
      {{"/"}, "give one with --out"},
      {{"a.fa", "--search", "exhaustive", "--time-limit", "1m"},
       "--time-limit needs a search that can stop with an answer"},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    try {
      // Both stages stand inside the try, so a row does not say which of them must refuse. Either
      // one may throw, as long as the reason is the expected one.
      CommandLine cl = parseCommandLine(c.args);
      validateOptions(cl.options);
      // Reached when neither stage threw. The failure is not fatal, so the remaining rows are
      // still tried.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // Holds for the complete message, not just for the part the row names.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line: " << e.what();
    }
  }
}

// An unknown option is answered with the one most likely meant: a slip or
// two in its name, its start, or a longer form of it; none when nothing is
// close, and a stray word is named as such.
TEST(Options, AMistypedOptionIsAnsweredWithTheClosestOne) {
  // The option name ends at the equals sign, so --Bootstrap=5 is compared and quoted without its
  // value. The row for --frobnicate expects a message that ends after the name, with no
  // suggestion.
  const std::vector<ErrorCase> cases = {
      {{"a.fa", "--bootstrp", "5"}, "unknown option --bootstrp: did you mean --bootstrap?"},
      {{"a.fa", "--Bootstrap=5"}, "unknown option --Bootstrap: did you mean --bootstrap?"},
      {{"a.fa", "--boot", "5"}, "unknown option --boot: did you mean --bootstrap?"},
      {{"a.fa", "--thread", "2"}, "unknown option --thread: did you mean --threads?"},
      {{"a.fa", "--unknown-as-gaps"},
       "unknown option --unknown-as-gaps: did you mean --unknown-as-gap?"},
      {{"a.fa", "--outdir", "x"}, "unknown option --outdir: did you mean --out?"},
      {{"a.fa", "--frobnicate"}, "unknown option --frobnicate"},
      {{"a.fa", "b.fa"}, "unexpected argument 'b.fa': brenvik reads one ALIGNMENT file"},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    try {
      // Parsing alone has to throw: validateOptions is not called here, so unknown options and
      // stray words are refused before any validation.
      parseCommandLine(c.args);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError &e) {
      // Equality, not a search for a part: a search would let a suggestion after --frobnicate pass
      // unnoticed.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// Every malformed duration is refused with the forms that are accepted.
TEST(Options, MalformedTimeLimitsAreRefusedWithTheAcceptedForms) {
  // Among the refused forms are units out of order (30m1h), a unit given twice (1m1m), a last
  // number without its unit (1h30), fractions, signs, spaces and zero. The values 31d and
  // 9999999999s are well formed but exceed the 30 days accepted above.
  for (const char *text : {"", "0", "0s", "s", "10x", "1h30", "30m1h", "1.5h", "-5m", "31d", "1m1m",
                           "9999999999s", "2 h"}) {
    SCOPED_TRACE(text);
    try {
      parsedAndValidated({"a.fa", "--time-limit", text});
      ADD_FAILURE() << "accepted";
    } catch (const UsageError &e) {
      EXPECT_NE(std::string(e.what()).find("--time-limit takes a duration such as 90s, 10m, 2h"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(Options, HelpListsEveryOptionWithItsArgumentAndDefault) {
  const CommandLine cl = parseCommandLine({"--help"});
  // Fatal, because the text searched below is the help text just for this action.
  ASSERT_EQ(cl.action, CommandLine::Action::Help);
  for (const char *part :
       {"--format FORMAT",   "--unknown-as-gap",  "--bootstrap N", "Default: 100", "--seed S",
        "Default: 20240611", "--replicates FILE", "--threads N",   "--pvm",        "--workers N",
        "--hostfile FILE",   "--batch N",         "--out DIR",     "--force",      "--resume",
        "--verbose",         "--version",         "Input:",        "Replicates:",  "Running:",
        "Running over PVM:", "Output:",           "Exit status"}) {
    // The message names the part that was not found; the order of the parts in the help is not
    // tested.
    EXPECT_NE(cl.text.find(part), std::string::npos) << part;
  }
  // Help needs no alignment; so does the version.
  const CommandLine v = parseCommandLine({"--version"});
  ASSERT_EQ(v.action, CommandLine::Action::Version);
  // rfind with position 0 can match at the very start alone, so this is a test for a prefix; what
  // follows the name is left open.
  EXPECT_EQ(v.text.rfind("brenvik ", 0), 0u) << v.text;
}

}  // namespace

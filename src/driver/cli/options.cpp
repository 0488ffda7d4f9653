/*
 * Turns the arguments of a run into an Options record in two stages, and the caller must run both.
 * parseCommandLine has makeApp declare the options on a CLI11 app, which writes names and flags
 * straight into Options but leaves numbers, durations and the search engine as text in
 * NumberTexts; that text is converted once the library has accepted the line. validateOptions then
 * refuses combinations that make no sense together and fills in the defaults that depend on other
 * options. What the user got wrong comes out as a UsageError, and an unknown option gets a
 * suggestion from closestOption. Requests for help or the version end the parse early with a text
 * to print.
 */
#include "driver/cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <utility>

#include "config.h"
#include "driver/alignment_input/alignment.h"
#include "driver/execution/job_threads.h"

namespace brenvik::driver {

namespace {

// Numbers are taken as text and read here, strictly: the library's own
// conversion would take "010" as octal and "-1" as a huge unsigned value.
struct NumberTexts {
  // Each holds the argument as typed. An empty string does not tell whether the option was given,
  // so parseCommandLine asks the app for that.
  std::string bootstrap, seed, threads, workers, batch, keepWithin, maxTrees, unitTimeout,
      timeLimit, progressInterval;
  // One of the engine words accepted by the check in makeApp; parseCommandLine turns it into a
  // SearchEngine.
  std::string search;
};

// Reads the whole of `text` as a decimal number between `low` and `high`, both included, or throws
// a UsageError naming the option and the range. "010" reads as 10; "1e3", "+5", " 5" and the empty
// text are refused.
template <typename T>
T strictNumber(const std::string &option, const std::string &text, T low, T high) {
  // Stays zero when the conversion fails, so the value alone proves nothing: the error code has to
  // be looked at as well.
  T value{};
  const char *first = text.data();
  const char *last = first + text.size();
  // std::from_chars takes a leading minus for signed types, so this test, not the conversion, is
  // what refuses the form "-5" whatever the range.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // A number too large for T shows up in ec as out of range instead of wrapping round; one that
  // fits T but not the option is caught by the two comparisons.
  if (!digits || ec != std::errc() || ptr != last || value < low || value > high) {
    throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

// The description at the top of the help: the row limits of the searches.
std::string description() {
  // The limits come from the constants, so the help follows when a limit changes; the line breaks
  // around them are set by hand.
  return "brenvik: the most parsimonious duplication histories of tandem genes.\n"
         "\n"
         "Reads an alignment of tandem copies (one sequence per copy, in their order\n"
         "along the chromosome), finds every rooted duplication tree of lowest\n"
         "parsimony score, and measures the support of each of its splits over\n"
         "bootstrap replicates. Alignments of 2 to " +
         std::to_string(kMaxExactRows) +
         " sequences with the exact\n"
         "branch-and-bound search (the default), 2 to " +
         std::to_string(kMaxExhaustiveRows) +
         " with the exhaustive search\n"
         "that scores every tree (its time and memory grow about sixfold with each\n"
         "sequence).\n";
}

// Printed as it stands after the options. It is plain text tied to no code: a change to an output
// file, a default or an exit status has to be made here too. The directory in the first example is
// the one defaultOutputDirectory derives from that path.
constexpr const char kFooter[] =
    "\n"
    "Examples:\n"
    "  brenvik examples/tandem7.phy\n"
    "      the best trees and the support of their splits over 100 replicates,\n"
    "      written to ./tandem7.phy.brenvik/\n"
    "  brenvik genes.fasta --bootstrap 1000 --seed 7 --out genes-run\n"
    "      1000 replicates with seed 7, written to ./genes-run/\n"
    "  brenvik genes.fasta --bootstrap 1000 --seed 7 --out genes-run --resume\n"
    "      continue that run after an interruption\n"
    "  brenvik genes.fasta --pvm --workers 16\n"
    "      the alignment and the replicates searched by 16 PVM workers\n"
    "  brenvik genes.fasta --pvm --hostfile hosts\n"
    "      the same over the hosts of a PVM hostfile (see README.md, Running\n"
    "      on a cluster)\n"
    "\n"
    "Files written to the output directory:\n"
    "  best.trees          the best trees, one per line, leaves as slot numbers\n"
    "                      (slot n-1+r is sequence r of n)\n"
    "  best.nwk            the same trees in Newick with the sequence names and\n"
    "                      branch lengths\n"
    "  best.consensus.nwk  the strict consensus of the best trees, when several\n"
    "  distinct.trees      the best trees without repeats of one unrooted tree\n"
    "  distinct.nwk        the same in Newick, with branch lengths\n"
    "  bootstrap.nwk       every replicate's best trees in Newick, one per line;\n"
    "                      k tied trees of a replicate weigh [1/k] each\n"
    "  consensus.nwk       the majority-rule consensus of the replicates' best\n"
    "                      trees, with the support in percent as labels\n"
    "  trees.nex           NEXUS trees for tree viewers: the best trees rooted\n"
    "                      with branch lengths, the consensus trees with their\n"
    "                      support as [&support=...] annotations\n"
    "  support.tsv         each split of the first best tree with its support in\n"
    "                      percent of the replicates\n"
    "  support.nwk         the first best tree with the supports as node labels\n"
    "                      and branch lengths\n"
    "  clades.tsv          the rooted clades of the first best tree and the root's\n"
    "                      place, each with its support in percent of the\n"
    "                      replicates\n"
    "  report.html         the report: pictures of the best trees' duplication\n"
    "                      histories, the trees, the consensus, the support, the\n"
    "                      run's parameters (one page, nothing fetched)\n"
    "  history.svg         the picture of the first best tree (with --svg)\n"
    "  summary.json        the summary for pipelines: best score, best trees,\n"
    "                      replicates, seed, splits with support, files\n"
    "  brenvik.log         the run log: command line, dates, threads or PVM\n"
    "                      workers, scoring kernel, input, warnings, summary\n"
    "  near.tsv            with --keep-within D: every tree within D steps of\n"
    "                      the best: score, parenthesised form, Newick\n"
    "                      (tab-separated)\n"
    "  unconstrained.nwk   the best tree found over all rooted trees, not only\n"
    "                      duplication trees, with branch lengths: the model fit\n"
    "  evaluate.tsv        with --evaluate FILE: each given tree's score, whether\n"
    "                      it is a duplication tree, its extra steps and p-value\n"
    "                      against the first best tree\n"
    "  results.txt         the run's parameters and each replicate's score and best\n"
    "                      trees, written as each replicate finishes\n"
    "\n"
    "Branch lengths: the base changes on each branch under the ACCTRAN\n"
    "reconstruction (a gap matches every base), adding up to the tree's score.\n"
    "Standard output: the summary, then the first best tree drawn in text\n"
    "with its support (not with --quiet).\n"
    "Tree lists come in one order whatever the search, threads or --pvm: each\n"
    "tree's internal nodes numbered in pre-order, the list sorted by the\n"
    "parenthesised form (near.tsv: by score first). The first best tree is\n"
    "the reference of the support.\n"
    "\n"
    "Exit status: 0 on success, 1 when the input or the run fails, 2 for a bad\n"
    "command line.\n";

// Declares every option, bound by reference to fields of `o` and `n`: parsing writes through those
// references, so both must outlive any parse by the returned app. Numbers go to `n` as text, names
// and flags directly to `o`. An option added here with a numeric value also needs its conversion
// in parseCommandLine, and its conflicts in validateOptions.
std::unique_ptr<CLI::App> makeApp(Options &o, NumberTexts &n) {
  auto app = std::make_unique<CLI::App>(description(), "brenvik");
  app->footer(kFooter);
  // The text given here comes back as the what() of the CallForVersion that the parse throws,
  // which parseCommandLine prints.
  app->set_version_flag("--version", "brenvik " BRENVIK_VERSION, "Print the version and exit");
  // The descriptions below are broken into lines by hand to stand beside a left column of this
  // width; widening it calls for breaking them again.
  app->get_formatter()->column_width(26);
  // An empty label keeps the word REQUIRED from appearing beside ALIGNMENT in the help.
  app->get_formatter()->label("REQUIRED", "");
  // Options copy these settings when they are added, so this has to come before the first
  // add_option. The defaults are told in the descriptions instead.
  app->option_defaults()->always_capture_default(false);

  // Input
  app->add_option("ALIGNMENT", o.alignment,
                  "The alignment file: one sequence per tandem copy,\n"
                  "in their order along the chromosome. Native\n"
                  "layout, PHYLIP (strict or relaxed names,\n"
                  "sequential or interleaved), FASTA, NEXUS or\n"
                  "Clustal; gzip-compressed or not; - reads standard\n"
                  "input. Bases A C G T in either case and the gap\n"
                  "'-'; U (RNA) is read as T.")
      ->required()
      ->type_name("")
      ->group("Input");
  // The accepted words come from formatValues(), and the empty description keeps the library from
  // printing the list a second time in the help. The value stays text in Options.
  app->add_option("--format", o.format,
                  "Format of ALIGNMENT: auto (told from the content),\n"
                  "native, phylip (either layout), phylip-interleaved,\n"
                  "phylip-sequential, fasta, nexus or clustal. auto\n"
                  "refuses a file that two layouts read differently.\n"
                  "Default: auto.")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(formatValues()).description(""))
      ->group("Input");
  app->add_flag("--unknown-as-gap", o.unknownAsGap,
                "Read N, ? and the IUPAC ambiguity codes as an\n"
                "unknown base, scored like a gap (the log counts\n"
                "them). Default: such characters are refused.")
      ->group("Input");
  // Only the path is stored here. "-" is allowed, but validateOptions lets just one of the
  // alignment, the replicates and this file take standard input.
  app->add_option("--order", o.order,
                  "The order of the sequences along the chromosome:\n"
                  "FILE lists their names, one per line, each once;\n"
                  "the rows are searched in that order. Default: the\n"
                  "order of the rows in ALIGNMENT (an aligner may have\n"
                  "changed it: names numbered out of order get a\n"
                  "warning).")
      ->type_name("FILE")
      ->group("Input");

  // Replicates
  app->add_option("--bootstrap", n.bootstrap,
                  "Bootstrap replicates, made by resampling columns;\n"
                  "0 searches the alignment alone. Default: 100;\n"
                  "at most " +
                      std::to_string(kMaxBootstrap) + ".")
      ->type_name("N")
      ->group("Replicates");
  // Kept as text so that the full unsigned 64-bit range can be read exactly, up to
  // 18446744073709551615.
  app->add_option("--seed", n.seed,
                  "Seed of the resampling: a seed gives the same\n"
                  "replicates on every run. Default: 20240611\n"
                  "(printed in the summary); 0 to 2^64-1.")
      ->type_name("S")
      ->group("Replicates");
  // Written straight into Options: validateOptions takes a non-empty path as the sign that
  // replicates are read from a file, and then refuses --bootstrap and --seed.
  app->add_option("--replicates", o.replicates,
                  "Read the replicates from FILE instead of\n"
                  "resampling: the native replicate layout, or PHYLIP\n"
                  "as seqboot writes it (sequential or interleaved);\n"
                  "gzip-compressed or not; - reads standard input.\n"
                  "Not with --bootstrap or --seed.")
      ->type_name("FILE")
      ->group("Replicates");

  // Running in this process
  app->add_option("--threads", n.threads,
                  "Threads of this process: the exact search of the\n"
                  "alignment uses them all, then each searches a\n"
                  "replicate. Default: one per processor this\n"
                  "process may run on; 1 to 1024. Not with --pvm.")
      ->type_name("N")
      ->group("Running");
  // The membership check runs during the parse, so afterwards n.search holds one of these three
  // words whenever the option was given. A new engine needs its word here and its case in
  // parseCommandLine, where the last branch stands for exact.
  app->add_option("--search", n.search,
                  "The search: exact (branch and bound, every best\n"
                  "tree, up to " +
                      std::to_string(kMaxExactRows) +
                      " sequences) or exhaustive (scores\n"
                      "every tree, up to " +
                      std::to_string(kMaxExhaustiveRows) +
                      " sequences). Both give the\n"
                      "same trees. Default: exact. With --pvm, exact runs\n"
                      "on brenvik_exact_worker workers, exhaustive on\n"
                      "brenvik_slave workers. heuristic: good trees fast\n"
                      "at any size up to " +
                      std::to_string(kMaxExactRows) +
                      " sequences, marked not proven,\n"
                      "with a proven lower bound (this process only).")
      ->type_name("ENGINE")
      ->check(CLI::IsMember({"exact", "exhaustive", "heuristic"}).description(""))
      ->group("Running");
  // The group name, not the place in this function, decides the heading under which the help lists
  // an option.
  app->add_option("--evaluate", o.evaluate,
                  "Newick trees (names as in ALIGNMENT, rooted as\n"
                  "written) to score against the best tree: each\n"
                  "one's score, whether it is a duplication tree,\n"
                  "its extra steps and a signed-rank test, written\n"
                  "to evaluate.tsv and shown after the summary.")
      ->type_name("FILE")
      ->group("Input");
  // Zero is a legal value meaning nothing extra is kept, so it passes validateOptions with any
  // engine; only a positive D needs the exact search.
  app->add_option("--keep-within", n.keepWithin,
                  "Also keep every tree of the alignment within D\n"
                  "steps of the best, written to near.tsv. Default:\n"
                  "0 (no near.tsv); 0 to " +
                      std::to_string(kMaxKeepWithin) +
                      ". Needs --search\n"
                      "exact.")
      ->type_name("D")
      ->group("Running");
  // The one tree limit whose use is recorded in a flag of its own, maxTreesGiven, because its
  // value cannot show whether the user asked for it.
  app->add_option("--max-trees", n.maxTrees,
                  "Keep at most N trees of each list (the best\n"
                  "trees of each search, near.tsv): the first N in\n"
                  "the lists' order. The others are counted, and\n"
                  "support counts them all; a warning says a list\n"
                  "was cut. Default: " +
                      std::to_string(kDefaultMaxTrees) +
                      " (about 1 KB of memory\n"
                      "each while the run lasts, so memory stays\n"
                      "bounded however many trees tie); 1 to " +
                      std::to_string(kMaxMaxTrees) +
                      ".\n"
                      "Needs --search exact.")
      ->type_name("N")
      ->group("Running");
  // Read by durationSeconds, which also accepts a bare number as seconds.
  app->add_option("--time-limit", n.timeLimit,
                  "Time the whole run may take, as 90s, 10m, 2h or\n"
                  "1h30m. When it is reached, the best trees found\n"
                  "so far are written, marked as not proven optimal\n"
                  "with the proven lower bound, and the run ends with\n"
                  "status 0. Not with --search exhaustive.")
      ->type_name("DURATION")
      ->group("Running");
  app->add_option("--progress-interval", n.progressInterval,
                  "When standard error is not a terminal (a batch\n"
                  "job), write a plain progress line there this\n"
                  "often: time, best score, lower bound and gap,\n"
                  "work done. Default: 1m; 1s to 30d.")
      ->type_name("DURATION")
      ->group("Running");
  app->add_flag("--verbose", o.verbose,
                "Print the search's own lines on standard error:\n"
                "the exact search's each new best score; the\n"
                "exhaustive search's progress lines, each led by\n"
                "its replicate (over PVM: by its worker's task id,\n"
                "then the share of each host).")
      ->group("Running");

  // Running over PVM
  app->add_flag("--pvm", o.pvm,
                "Search over a PVM virtual machine (a daemon is\n"
                "started for the run when none is running). The\n"
                "exact search splits every search into units that\n"
                "brenvik_exact_worker workers share; the exhaustive\n"
                "one farms whole replicates out to brenvik_slave\n"
                "workers. The results are the same as in this\n"
                "process.")
      ->group("Running over PVM");
  // The range starts at 1, so 0 in Options is left free to mean that the option was not given;
  // validateOptions relies on this here and for --threads, --batch and --unit-timeout.
  app->add_option("--workers", n.workers,
                  "Worker tasks running at once. Default: one per\n"
                  "core of the virtual machine; 1 to 4096. Needs --pvm.")
      ->type_name("N")
      ->group("Running over PVM");
  app->add_option("--hostfile", o.hostfile,
                  "PVM hostfile naming further hosts to add to the\n"
                  "virtual machine. Needs --pvm.")
      ->type_name("FILE")
      ->group("Running over PVM");
  app->add_option("--batch", n.batch,
                  "Replicates sent to a worker in one message.\n"
                  "Default: a quarter of each worker's share, 1 to 4;\n"
                  "1 to 100000. Needs --pvm and --search exhaustive.")
      ->type_name("N")
      ->group("Running over PVM");
  // Unlike --time-limit this takes a plain count of seconds through strictNumber, so "5m" is
  // refused.
  app->add_option("--unit-timeout", n.unitTimeout,
                  "Seconds a worker may hold a unit of the exact\n"
                  "search before the unit is also handed to another\n"
                  "worker (the first answer wins). PVM notices a host\n"
                  "that crashes or is cut off only after minutes;\n"
                  "this bounds the wait for its units. Default: 300,\n"
                  "far beyond a unit's usual time (a search is split\n"
                  "into a dozen units per worker); 1 to 86400. Needs\n"
                  "--pvm and the exact search.")
      ->type_name("SECONDS")
      ->group("Running over PVM");

  // Output
  app->add_option("--out", o.out,
                  "Output directory. Default: the alignment file's\n"
                  "name with the suffix .brenvik, in the current\n"
                  "directory.")
      ->type_name("DIR")
      ->group("Output");
  app->add_flag("--force", o.force,
                "Replace the run already in the output directory.\n"
                "Not with --resume.")
      ->group("Output");
  app->add_flag("--svg", o.svg,
                "Also write the picture of the first best tree's\n"
                "duplication history as history.svg (report.html\n"
                "always holds it).")
      ->group("Output");
  app->add_flag("--quiet", o.quiet,
                "Print the summary alone on standard output, not\n"
                "the tree drawn after it.")
      ->group("Output");
  app->add_flag("--resume", o.resume,
                "Continue the interrupted run in the output\n"
                "directory: search only the replicates it lacks.\n"
                "Give the same alignment and replicate options as\n"
                "that run.")
      ->group("Output");
  return app;
}

// Every long option of the app, "--bootstrap" and the like.
std::vector<std::string> optionNames(const CLI::App &app) {
  // Used to look for the option meant by a mistyped one. The library keeps long names without
  // their dashes, which are put back here; ALIGNMENT has no long name and adds nothing.
  std::vector<std::string> names;
  for (const CLI::Option *option : app.get_options()) {
    for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// The error for arguments the app did not take: the first that looks like
// an option, with the option it most likely means, else the first one.
UsageError unexpectedArguments(const CLI::App &app) {
  // Called after the parse has thrown ExtrasError, when the app still holds the arguments it could
  // not place, in the order they were typed.
  const std::vector<std::string> extras = app.remaining();
  // Options are looked for first because a stray word is often the value of an unknown option: in
  // "genes.fasta --sed 7" the message should be about --sed, not about 7.
  for (const std::string &arg : extras) {
    // A lone "-" stands for standard input, not for an option, so it is passed over like a plain
    // word.
    if (arg.size() < 2 || arg[0] != '-') continue;
    // Drops a value attached with '=': "--sed=7" is looked up and reported as "--sed". Without
    // one, find gives npos and the whole argument is kept.
    const std::string given = arg.substr(0, arg.find('='));
    std::string message = "unknown option " + given;
    if (const auto close = closestOption(given, optionNames(app))) {
      message += ": did you mean " + *close + "?";
    }
    return UsageError(message);
  }
  // The test for an empty list matters because front() on an empty vector is undefined. With two
  // files on the line, the second is the one named.
  return UsageError("unexpected argument '" + (extras.empty() ? std::string() : extras.front()) +
                    "': brenvik reads one ALIGNMENT file");
}

// The Levenshtein distance: the fewest letters left out, added or changed
// that make `a` into `b` (Debian ships no C++ library of string distances).
std::size_t editDistance(const std::string &a, const std::string &b) {
  // Keeps one row of the usual table instead of all of it. After round i, row[j] is the distance
  // from the first i letters of `a` to the first j letters of `b`; the first row is the cost of
  // adding j letters to nothing.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // The cell up and to the left, from the previous row. It must be saved before row[0] is
    // overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Still the previous row's value at this point; it becomes the diagonal of the next column
      // once row[j] has been replaced.
      const std::size_t above = row[j];
      // The three ways to get here: leave out a letter of `a`, add a letter of `b`, or keep or
      // change the current one. Swapped neighbours cost two, so "sede" is 2 away from "seed".
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// An option's name as compared: no leading dashes, lower case.
std::string withoutDashes(const std::string &option) {
  // For "--" or an empty text the search gives npos, and substr would throw on it; the min turns
  // it into the length, so the result is empty.
  std::string out = option.substr(std::min(option.find_first_not_of('-'), option.size()));
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes beyond ASCII can be where char is signed.
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Looks for the option meant by `given` in three ways, tried in this order: a slip in spelling,
// the beginning of exactly one option, and an option with something added to it. Returns the
// option as it is spelled in `known`, or nothing when none of the three fits.
std::optional<std::string> closestOption(const std::string &given,
                                         const std::vector<std::string> &known) {
  const std::string word = withoutDashes(given);
  // Only dashes were typed. Nothing can be compared, and no suggestion is better than an arbitrary
  // one.
  if (word.empty()) return std::nullopt;
  // Slips allowed: one in a short word, up to three in a long one.
  const std::size_t allowed = std::clamp<std::size_t>(word.size() / 3, 1, 3);
  std::optional<std::string> nearest, begun, extended;
  // Starting one above the limit lets the strict comparison below accept distances up to
  // `allowed`. The limit is 1 for "sed" (3/3), 2 for "bootstrp" (8/3) and 3 from nine letters on.
  std::size_t nearestDistance = allowed + 1, extendedLength = 0;
  int begins = 0;
  for (const std::string &option : known) {
    const std::string name = withoutDashes(option);
    const std::size_t d = editDistance(word, name);
    // Strictly less, so that of two options equally near the one listed first wins. A slip in case
    // alone has distance 0: "--Seed" leads to --seed.
    if (d < nearestDistance) {
      nearestDistance = d;
      nearest = option;
    }
    // Counted rather than taken at once, since a beginning shared by several options points to
    // none: "--for" fits both --force and --format and gets no suggestion.
    if (word.size() >= 3 && name.starts_with(word)) {  // "--boot"
      ++begins;
      begun = option;
    }
    // Among options that the word extends, the longest is kept, as it accounts for most of what
    // was typed. The minimum of three letters keeps a very short name from matching by chance.
    if (name.size() >= 3 && word.starts_with(name) && name.size() > extendedLength) {
      extendedLength = name.size();  // "--output", "--out-dir"
      extended = option;
    }
  }
  // "--sed" ends here with --seed, one letter away. "--boot" is five letters from bootstrap and
  // goes on to the next test, "--output" is three from out and goes on to the last.
  if (nearest) return nearest;
  if (begins == 1) return begun;
  return extended;
}

CommandLine parseCommandLine(int argc, const char *const *argv) {
  std::vector<std::string> args;
  // Starts at 1 because argv[0] is the program's own name.
  for (int k = 1; k < argc; ++k) args.emplace_back(argv[k]);
  return parseCommandLine(args);
}

// Reads the arguments without the program name. Conflicts between options are not looked at and
// the output directory is not derived here; validateOptions does both and has to be called on the
// result.
CommandLine parseCommandLine(const std::vector<std::string> &args) {
  CommandLine cl;
  NumberTexts n;
  // The app keeps references into cl.options and n, so both are declared before it and are
  // destroyed after it.
  auto app = makeApp(cl.options, n);
  // The library takes the arguments in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  // The handlers run from the particular to the general: the first three exceptions derive from
  // ParseError, so the last handler would swallow them if it came earlier.
  try {
    app->parse(reversed);
  } catch (const CLI::CallForHelp &) {
    // Returns before the numbers are read, so cl.options is not complete here and only cl.text is
    // meant to be used. A bad number beside --help goes unreported.
    cl.action = CommandLine::Action::Help;
    cl.text = app->help();
    return cl;
  } catch (const CLI::CallForVersion &e) {
    cl.action = CommandLine::Action::Version;
    cl.text = std::string(e.what()) + "\n";
    return cl;
  } catch (const CLI::ExtrasError &) {
    throw unexpectedArguments(*app);
  } catch (const CLI::ParseError &e) {
    // The library's own refusals, such as a missing ALIGNMENT or an unknown --format word, are
    // passed on as UsageError so that callers handle a single type.
    throw UsageError(e.what());
  }
  Options &o = cl.options;
  // An option given with an empty value ("--bootstrap ''") is read, and
  // refused, like any other value.
  const auto given = [&app](const char *option) { return app->count(option) > 0; };
  if (given("--bootstrap")) {
    o.bootstrap = strictNumber<int>("--bootstrap", n.bootstrap, 0, kMaxBootstrap);
    // Kept apart from the value, since "--bootstrap 100" equals the default and must still
    // conflict with --replicates.
    o.bootstrapGiven = true;
  }
  if (given("--seed")) {
    // The type is spelled out so that the whole unsigned range is accepted; a signed type would
    // refuse the upper half.
    o.seed = strictNumber<std::uint64_t>("--seed", n.seed, 0, UINT64_MAX);
    o.seedGiven = true;
  }
  // When the option is absent the field keeps its value from Options, which validateOptions reads
  // as "not given" if it is 0.
  if (given("--threads")) o.threads = strictNumber<int>("--threads", n.threads, 1, kMaxThreads);
  if (given("--workers")) o.workers = strictNumber<int>("--workers", n.workers, 1, kMaxWorkers);
  if (given("--batch")) o.batch = strictNumber<int>("--batch", n.batch, 1, kMaxBatch);
  if (given("--unit-timeout")) {
    o.unitTimeout = strictNumber<int>("--unit-timeout", n.unitTimeout, 1, kMaxUnitTimeout);
  }
  if (given("--keep-within")) {
    o.keepWithin = strictNumber<int>("--keep-within", n.keepWithin, 0, kMaxKeepWithin);
  }
  if (given("--max-trees")) {
    o.maxTrees = strictNumber<long long>("--max-trees", n.maxTrees, 1, kMaxMaxTrees);
    // Lets validateOptions refuse the option with the other engines even when the value typed is
    // the default one.
    o.maxTreesGiven = true;
  }
  if (given("--time-limit")) o.timeLimit = timeLimitSeconds(n.timeLimit);
  if (given("--progress-interval")) {
    // Goes through the same reader as --time-limit and so shares its bounds, 1 second to 30 days.
    o.progressInterval = durationSeconds("--progress-interval", n.progressInterval);
  }
  if (given("--search")) {
    // The last branch can only be reached by "exact", since the check in makeApp has already
    // refused every other word.
    o.search = n.search == "exhaustive"  ? SearchEngine::Exhaustive
               : n.search == "heuristic" ? SearchEngine::Heuristic
                                         : SearchEngine::Exact;
    o.searchGiven = true;
  }
  return cl;
}

// Only the file name is kept, so the directory lands in the current one and not beside the
// alignment: "data/genes.fasta.gz" gives "genes.fasta.gz.brenvik".
std::string defaultOutputDirectory(const std::string &alignment) {
  if (alignment == "-") {
    throw UsageError(
        "the alignment comes from standard input: give the output directory with --out");
  }
  const std::string name = std::filesystem::path(alignment).filename().string();
  // A path ending in a slash has an empty file name, and "." and ".." name a directory, so none of
  // them can serve to name the output.
  if (name.empty() || name == "." || name == "..") {
    throw UsageError("cannot name the output directory after '" + alignment +
                     "'; give one with --out");
  }
  return name + ".brenvik";
}

// Checks options against each other and throws at the first conflict, then completes `o` in place.
// The checks come first because they read 0 and empty strings as "not given", which the defaults
// set at the end would hide.
void validateOptions(Options &o) {
  if (o.alignment.empty()) throw UsageError("the alignment file name is empty");
  if (!o.replicates.empty() && o.bootstrapGiven) {
    throw UsageError(
        "--bootstrap and --replicates exclude each other: replicates are made "
        "by resampling or read from a file, not both");
  }
  if (!o.replicates.empty() && o.seedGiven) {
    throw UsageError("--seed applies to resampled replicates, not to those of --replicates");
  }
  // Standard input can be read through only once, so at most one of these three may be "-".
  const int fromStandardInput =
      (o.alignment == "-" ? 1 : 0) + (o.replicates == "-" ? 1 : 0) + (o.order == "-" ? 1 : 0);
  if (fromStandardInput > 1) {
    throw UsageError(
        "standard input (-) can hold one input: the alignment, the replicates or the order "
        "file, not two");
  }
  if (o.force && o.resume) {
    throw UsageError(
        "--force and --resume exclude each other: a run is either replaced "
        "or continued");
  }
  // These four settings have no meaning without PVM workers. Being refused rather than ignored,
  // they cannot give the impression of having had an effect.
  if (!o.pvm) {
    if (o.workers != 0) throw UsageError("--workers needs --pvm");
    if (!o.hostfile.empty()) throw UsageError("--hostfile needs --pvm");
    if (o.batch != 0) throw UsageError("--batch needs --pvm");
    if (o.unitTimeout != 0) throw UsageError("--unit-timeout needs --pvm");
  } else if (o.threads != 0) {
    throw UsageError("--threads applies to runs in this process; with --pvm use --workers");
  }
  if (o.pvm && o.search == SearchEngine::Exact && o.batch != 0) {
    throw UsageError(
        "--batch applies to --search exhaustive over PVM; the exact search hands out units");
  }
  if (o.pvm && o.search == SearchEngine::Exhaustive && o.unitTimeout != 0) {
    throw UsageError(
        "--unit-timeout applies to the exact search; --search exhaustive farms "
        "whole replicates out");
  }
  // The engine is not exact inside this branch, so the message has just two names to choose from.
  if (o.keepWithin > 0 && o.search != SearchEngine::Exact) {
    throw UsageError("--keep-within needs --search exact: the " +
                     std::string(o.search == SearchEngine::Heuristic ? "heuristic" : "exhaustive") +
                     " search keeps the best trees alone");
  }
  // Tests the flag and not the value, so an explicit default is refused too.
  if (o.maxTreesGiven && o.search != SearchEngine::Exact) {
    throw UsageError("--max-trees needs --search exact: the " +
                     std::string(o.search == SearchEngine::Heuristic ? "heuristic" : "exhaustive") +
                     " search keeps its own lists");
  }
  if (o.pvm && o.search == SearchEngine::Heuristic) {
    throw UsageError(
        "--search heuristic runs in this process (use --threads); over PVM the searches "
        "are exact or exhaustive");
  }
  // The exact and the heuristic search both pass: a time limit needs an engine that has trees to
  // report when it is stopped.
  if (o.timeLimit > 0 && o.search == SearchEngine::Exhaustive) {
    throw UsageError(
        "--time-limit needs a search that can stop with an answer: the exhaustive search "
        "has none until it has scored every tree; use --search exact (the default)");
  }
  // Throws when the alignment is "-" and no --out was given, since standard input has no name to
  // derive one from.
  if (o.out.empty()) o.out = defaultOutputDirectory(o.alignment);
  if (!o.pvm && o.threads == 0) {
    // Capped because a machine may have more processors than --threads accepts. With --pvm the
    // field stays 0.
    o.threads = std::min(availableProcessors(), kMaxThreads);
  }
}

long long timeLimitSeconds(const std::string &text) {
  return durationSeconds("--time-limit", text);
}

// Reads pairs of number and unit from left to right and adds them up: "1h30m" is 3600 + 30 * 60 =
// 5400, and "90" alone is 90 seconds. The option's name only serves the message.
long long durationSeconds(const std::string &option, const std::string &text) {
  // Builds the error without throwing it, so that each refusal below is a visible throw.
  const auto refuse = [&option, &text]() {
    return UsageError(option +
                      " takes a duration such as 90s, 10m, 2h or 1h30m (units s, m, "
                      "h, d, largest first; a bare number is seconds), from 1s to 30d, not '" +
                      text + "'");
  };
  // The order matters: the search for a unit only moves forward through this table, which is what
  // enforces largest first.
  static constexpr std::pair<char, long long> kUnits[] = {
      {'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
  long long total = 0;
  std::size_t at = 0, nextUnit = 0;
  while (at < text.size()) {
    const std::size_t digits = text.find_first_not_of("0123456789", at);
    const std::size_t end = digits == std::string::npos ? text.size() : digits;
    // The first test refuses a unit without a number, a sign or a blank. The second keeps the
    // arithmetic in range: nine digits of days are at most 999999999 * 86400, about 8.6e13, far
    // below the limit of long long.
    if (end == at || end - at > 9) throw refuse();
    const long long value = std::stoll(text.substr(at, end - at));
    at = end;
    long long unit = 1;
    if (at < text.size()) {
      while (nextUnit < std::size(kUnits) && kUnits[nextUnit].first != text[at]) ++nextUnit;
      // Reached for an unknown letter, a capital one, or a unit that is not smaller than the one
      // before: in "30m1h" only seconds are left to match after the minutes.
      if (nextUnit == std::size(kUnits)) throw refuse();
      // Stepping past the unit found means that it cannot come twice, so "10m5m" is refused.
      unit = kUnits[nextUnit++].second;
      ++at;
    } else if (total != 0) {
      throw refuse();  // "1h30": a number without its unit after others
    }
    total += value * unit;
    // Tested after each addition, so the sum never grows far beyond the limit, however long the
    // text.
    if (total > kMaxTimeLimit) throw refuse();
  }
  // Catches the empty text, for which the loop does not run, as well as "0s".
  if (total < 1) throw refuse();
  return total;
}

// The same help that --help prints, without parsing anything: the app is bound to local records
// that are thrown away with it.
std::string helpText() {
  Options o;
  NumberTexts n;
  return makeApp(o, n)->help();
}

}  // namespace brenvik::driver

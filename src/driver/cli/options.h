// The command line of brenvik: argv -> one Options value (parseCommandLine)
// -> one validation step (validateOptions) -> run.
#ifndef BRENVIK_DRIVER_CLI_OPTIONS_H
#define BRENVIK_DRIVER_CLI_OPTIONS_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/limits.h"

namespace brenvik::driver {

inline constexpr int kDefaultBootstrap = 100;
inline constexpr std::uint64_t kDefaultSeed = 20240611;
inline constexpr int kMaxBootstrap = 1000000;
inline constexpr int kMaxThreads = 1024;
inline constexpr int kMaxWorkers = 4096;
inline constexpr int kMaxBatch = 100000;
inline constexpr int kMaxUnitTimeout = 86400;              // a day
inline constexpr long long kMaxTimeLimit = 30LL * 86400;   // thirty days, in seconds
inline constexpr long long kDefaultProgressInterval = 60;  // seconds
// The trees kept of each list at most (--max-trees): the others are counted
// and their support kept, not stored. Each tree kept costs about 1 KB while
// the run lasts and a line in each tree file, per search: 10,000 keeps an
// exact search of many ties (13 identical rows tie 9,410,772 trees) within
// a few hundred megabytes with its replicates, and a list a reader can still
// open.
inline constexpr long long kDefaultMaxTrees = 10000;
inline constexpr long long kMaxMaxTrees = 1000000000;

// The search of every alignment and replicate: the exact branch and bound
// (src/engines/exact/exact.h, up to 64 rows; over PVM, brenvik_exact_worker runs it)
// or the exhaustive search that scores every tree (up to 15 rows; over PVM,
// brenvik_slave runs it).
enum class SearchEngine { Exact, Exhaustive, Heuristic };

// Everything a run is asked to do. Fields marked "0: default" are filled by
// validateOptions where the default depends on the machine or the input.
struct Options {
  // Input
  std::string alignment;        // the alignment file
  std::string format = "auto";  // a --format value (kFormatNames)
  bool unknownAsGap = false;    // read N, ? and ambiguity codes as gaps
  std::string order;            // --order: the names in chromosome order; empty: as the rows stand
  // Replicates
  int bootstrap = kDefaultBootstrap;  // bootstrap replicates to make; 0: none
  bool bootstrapGiven = false;        // --bootstrap was on the command line
  std::uint64_t seed = kDefaultSeed;  // seed of the column resampling
  bool seedGiven = false;
  std::string replicates;  // replicate file, instead of resampling
  // Running
  int threads = 0;       // searches at once in this process; 0: default
  bool pvm = false;      // farm the replicates out over PVM
  int workers = 0;       // PVM worker tasks; 0: one per core of the machine
  std::string hostfile;  // PVM hostfile adding hosts
  int batch = 0;         // replicates per dataset message; 0: default
  int unitTimeout = 0;   // seconds before a unit is also handed to another worker; 0: default
  bool verbose = false;  // show the search's own progress lines
  SearchEngine search = SearchEngine::Exact;  // with --pvm too
  bool searchGiven = false;                   // --search was on the command line
  int keepWithin = 0;  // also keep the alignment's trees within this many steps (near.tsv)
  long long maxTrees = kDefaultMaxTrees;  // trees kept of each list (--max-trees)
  bool maxTreesGiven = false;             // --max-trees was on the command line
  long long timeLimit = 0;  // seconds the whole run may take (--time-limit); 0: no limit
  // Seconds between the plain progress lines written when standard error is
  // not a terminal (--progress-interval).
  long long progressInterval = kDefaultProgressInterval;
  std::string evaluate;  // trees to score and test against the best (--evaluate FILE)
  // Output
  std::string out;      // output directory; empty: default
  bool force = false;   // replace an existing run in `out`
  bool resume = false;  // continue the run in `out`
  bool svg = false;     // also write the history picture as history.svg
  bool quiet = false;   // standard output: the summary alone, not the tree drawing
};

// A bad command line; what() is one line, without the leading "brenvik: ".
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  enum class Action { Run, Help, Version };
  Action action = Action::Run;
  Options options;
  std::string text;  // the help or version text, for Help and Version
};

// Reads the arguments (argv[1..argc-1]). Numbers are read strictly: decimal
// digits only, within the option's range. Throws UsageError; an unknown
// option is named with the closest known one ("unknown option --bootstrp:
// did you mean --bootstrap?").
CommandLine parseCommandLine(int argc, const char *const *argv);
CommandLine parseCommandLine(const std::vector<std::string> &args);

// Checks the options as a whole (options that exclude or need each other)
// and fills the defaults: threads from the cores of this machine, the output
// directory from the alignment file's name. Throws UsageError.
void validateOptions(Options &options);

// The default output directory for an alignment file: its file name with the
// suffix ".brenvik", in the current directory.
std::string defaultOutputDirectory(const std::string &alignment);

// The seconds of a duration given to `option`: whole numbers each followed
// by a unit (s, m, h or d), largest unit first ("90s", "10m", "2h",
// "1h30m"), or a bare whole number of seconds; 1 second to kMaxTimeLimit.
// Throws UsageError naming the option and the accepted forms.
long long durationSeconds(const std::string &option, const std::string &text);
// That of --time-limit.
long long timeLimitSeconds(const std::string &text);

// The option among `known` ("--bootstrap", ...) that `given` most likely
// means: within a few typing slips of it (letters left out, added, changed),
// else the one option it begins ("--boot"), else the longest option that
// begins it ("--output": --out); nothing when none is close. Case and
// leading dashes do not count.
std::optional<std::string> closestOption(const std::string &given,
                                         const std::vector<std::string> &known);

// The full help text.
std::string helpText();

}  // namespace brenvik::driver

#endif

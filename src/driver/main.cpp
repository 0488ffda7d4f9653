// brenvik: the best duplication trees of an alignment of tandem copies, with
// the bootstrap support of their splits. Parse, check, run, report.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>

#include "driver/cli/failure_message.h"
#include "driver/cli/options.h"
#include "driver/execution/pvm/pvm_backends.h"
#include "driver/run/run.h"
#include "tree/model/failure.h"

int main(int argc, char **argv) {
  using namespace brenvik::driver;
  int status = 0;
  // A failure the tree module detects, in any thread, comes here as an
  // exception and is reported like every other.
  brenvik::setFailureHandler(brenvik::throwFailure);
  try {
    CommandLine cl = parseCommandLine(argc, argv);
    if (cl.action != CommandLine::Action::Run) {
      std::fputs(cl.text.c_str(), stdout);
    } else {
      validateOptions(cl.options);
      RunEnvironment environment;
      environment.commandLine.assign(argv, argv + argc);
      environment.makeBackend = makeBackend;
      // The bar is not drawn among the exhaustive search's own lines, which
      // --verbose writes to standard error as the bar goes.
      environment.progressBar =
          isatty(STDERR_FILENO) == 1 &&
          !(cl.options.verbose && cl.options.search == brenvik::driver::SearchEngine::Exhaustive);
      const RunSummary summary = runBrenvik(cl.options, environment);
      std::fputs(summaryText(summary).c_str(), stdout);
      if (!cl.options.quiet) std::fputs(summary.treeText.c_str(), stdout);
      std::fputs(summary.evaluationTable.c_str(), stdout);
      // A stopped run wrote what it had, but not what was asked: it fails,
      // saying how to go on.
      if (!summary.stopped.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "brenvik: %s\n", summary.stopped.c_str());
        status = 1;
      }
    }
  } catch (const UsageError &e) {
    std::fprintf(stderr, "brenvik: %s (see brenvik --help, or the manual page brenvik(1))\n",
                 e.what());
    status = 2;
  } catch (const brenvik::FailureRaised &e) {
    std::fprintf(stderr, "brenvik: %s\n", moduleFailureMessage(e.text).c_str());
    status = 1;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "brenvik: out of memory\n");
    status = 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "brenvik: %s\n", e.what());
    status = 1;
  }
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fprintf(stderr, "brenvik: cannot write the summary to standard output\n");
    status = 1;
  }
  return status;
}

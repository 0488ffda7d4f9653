/*
 * Carries one analysis from its options to its finished files: inputs are read and checked, trees
 * are searched for the alignment and its replicates, and the outputs are written. Control runs
 * straight down through runBrenvik, where a failure ends the run with an exception. A map of
 * finished results, keyed by replicate index, ties the stages together: a resumed run fills it
 * from the results file, the searches add to it through one locked callback, and the output stage
 * reads it once no search is running. A new result reaches the results file before the map, which
 * is what makes resuming possible.
 */
#include "driver/run.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "config.h"
#include "driver/alignment.h"
#include "driver/local_search.h"
#include "driver/outputs.h"
#include "driver/progress.h"
#include "driver/pvm_farm.h"
#include "driver/report.h"
#include "driver/results_file.h"
#include "driver/split_support.h"
#include "driver/tree_records.h"

namespace brenvik::driver {

namespace fs = std::filesystem;

namespace {

// This one list serves both to recognise a run and to delete it, so an output file left out of it
// would survive --force beside the new run's files. The results file stands first: if a later
// removal fails, no results file is left for --resume to take up.
const char *const kRunFiles[] = {kResultsFile,        kBestTreesFile,     kBestNewickFile,
                                 kDistinctTreesFile,  kDistinctNewickFile, kSupportTableFile,
                                 kSupportNewickFile,  kReportFile,        kHistorySvgFile};

std::string inDir(const std::string &dir, const char *name) {
  return (fs::path(dir) / name).string();
}

// A name that matches none of the three is not an error here; it ends as Auto.
Format formatOf(const std::string &name) {
  if (name == "native") return Format::Native;
  if (name == "phylip") return Format::Phylip;
  if (name == "fasta") return Format::Fasta;
  return Format::Auto;
}

// The parts are laid end to end as names, rows, then the rows of each set: names {a, b} with rows
// {AC, AG} give a, b, AC, AG. The digest is kept in the run's parameters, so a new order here
// could make unchanged input look different from what an earlier results file recorded.
std::string digestOf(const std::vector<std::string> &names, const std::vector<Replicate> &sets,
                     const std::vector<std::string> &rows) {
  std::vector<std::string> parts = names;
  parts.insert(parts.end(), rows.begin(), rows.end());
  for (const Replicate &r : sets) parts.insert(parts.end(), r.rows.begin(), r.rows.end());
  return digestText(parts);
}

// One file of the list is enough, so a run that broke off early counts too. With the error_code
// form a path that cannot be examined counts as absent instead of throwing.
bool holdsRun(const std::string &dir) {
  for (const char *name : kRunFiles) {
    std::error_code ec;
    if (fs::exists(inDir(dir, name), ec)) return true;
  }
  return false;
}

// Makes the output directory ready for a new run: refuses to replace a run
// unless forced, then removes the files of the replaced run (and nothing
// else that the directory holds).
void prepareNewRun(const Options &o) {
  std::error_code ec;
  if (fs::exists(o.out, ec) && !fs::is_directory(o.out, ec)) {
    throw std::runtime_error(o.out + " exists and is not a directory; choose another with --out");
  }
  if (holdsRun(o.out)) {
    if (!o.force) {
      throw std::runtime_error(o.out +
                               " holds a run already; add --force to replace it or "
                               "--resume to continue it");
    }
    for (const char *name : kRunFiles) {
      // Removing a file that does not exist sets no error, so a run that wrote only some of its
      // files is cleared as well.
      fs::remove(inDir(o.out, name), ec);
      if (ec) throw std::runtime_error("cannot remove " + inDir(o.out, name) + ": " + ec.message());
    }
  }
  // An existing directory is not an error for create_directories, so this serves a fresh path and
  // a reused one alike.
  fs::create_directories(o.out, ec);
  if (ec) throw std::runtime_error("cannot create the directory " + o.out + ": " + ec.message());
}

// The search of the alignment itself is entered in the results file like a
// replicate, under the index kAlignmentIndex.
Replicate alignmentJob(const Alignment &a) {
  Replicate r;
  r.index = kAlignmentIndex;
  r.rows = a.rows;
  return r;
}

// Joins a thread however the scope is left.
class JoiningThread {
 public:
  template <typename F>
  explicit JoiningThread(F &&f) : thread_(std::forward<F>(f)) {}
  // Destroying a std::thread that is still joinable ends the program, so an exception passing
  // through the owner's scope has to wait here for the thread. The test allows for a join() made
  // earlier.
  ~JoiningThread() {
    if (thread_.joinable()) thread_.join();
  }
  void join() { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace

std::string workerBesideProgram() {
  std::error_code ec;
  // The link names the running executable itself, so the result depends neither on the current
  // directory nor on how the program was called.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find the directory of brenvik: " + ec.message());
  return (self.parent_path() / BRENVIK_WORKER_NAME).string();
}

// A resumed run reads the inputs again and makes the full set of replicates again, then drops
// those already recorded. On failure the exception leaves the results appended so far in the
// results file.
RunSummary runBrenvik(const Options &o, const RunEnvironment &env) {
  const auto started = std::chrono::steady_clock::now();
  RunSummary summary;
  summary.alignment = o.alignment;
  summary.outDir = o.out;
  summary.seed = o.seed;
  // This tells where replicates come from, not whether there are any: with no replicate file and a
  // bootstrap count of 0 it is still true, which is why later code also tests for an empty list.
  summary.bootstrap = o.replicates.empty();

  // Input: everything is read and checked before the output directory is
  // touched.
  ReadOptions read;
  read.format = formatOf(o.format);
  read.unknownAsGap = o.unknownAsGap;
  const Alignment alignment = readAlignment(o.alignment, read);
  const int nrows = static_cast<int>(alignment.rows.size());
  // Needs at least one row, since front() of an empty vector is undefined. The first row's length
  // stands for the whole alignment.
  const int ncols = static_cast<int>(alignment.rows.front().size());
  summary.rows = nrows;
  summary.columns = ncols;

  RunParameters params;
  // Made absolute and tidied so that different spellings of a path agree: from /data, both a.phy
  // and ./x/../a.phy become /data/a.phy. Symbolic links are not resolved.
  params.input = fs::absolute(o.alignment).lexically_normal().string();
  params.format = o.format;
  params.unknownAsGap = o.unknownAsGap;
  params.seed = o.seed;
  params.rows = nrows;
  params.columns = ncols;
  params.inputDigest = digestOf(alignment.names, {}, alignment.rows);
  std::vector<Replicate> replicates;
  if (o.replicates.empty()) {
    replicates = makeBootstrapReplicates(alignment, o.bootstrap, o.seed);
  } else {
    ReadOptions readReps;
    readReps.unknownAsGap = o.unknownAsGap;
    replicates = readReplicates(o.replicates, readReps, nrows, ncols, alignment.names);
    params.source = fs::absolute(o.replicates).lexically_normal().string();
    params.sourceDigest = digestOf({}, replicates, {});
  }
  // Taken from the list itself, so it holds for resampled replicates and for those read from a
  // file. The final loop expects exactly the indexes 0 to this count less one.
  params.replicates = static_cast<int>(replicates.size());
  summary.replicates = params.replicates;

  std::string workerPath;
  if (o.pvm) {
    // Settled before the output directory is prepared, so that --force cannot delete the old run
    // on behalf of one whose worker cannot start.
    workerPath = env.workerPath.empty() ? workerBesideProgram() : env.workerPath;
    if (access(workerPath.c_str(), X_OK) != 0) {
      throw std::runtime_error("the PVM worker program " + workerPath +
                               " is missing or cannot be run (it belongs beside brenvik)");
    }
  }

  // The output directory: a new run, or the records of the run to continue.
  const std::string resultsPath = inDir(o.out, kResultsFile);
  // kAlignmentIndex must lie outside the range of replicate indexes, or the alignment's result and
  // a replicate's would compete for one key.
  std::map<int, ReplicateResult> done;  // by index, the alignment's included
  std::optional<ResultsWriter> writer;
  if (o.resume) {
    std::error_code ec;
    if (!fs::exists(resultsPath, ec)) {
      throw std::runtime_error("there is no run to resume in " + o.out + " (no " +
                               std::string(kResultsFile) + ")");
    }
    ResultsContents recorded = readResultsFile(resultsPath);
    // An empty text means that the recorded run and this one agree. The test comes before the file
    // is reopened for appending, so a refused resume adds nothing to it.
    const std::string mismatch = parameterMismatch(recorded.parameters, params);
    if (!mismatch.empty())
      throw std::runtime_error("cannot resume the run in " + o.out + ": " + mismatch);
    if (recorded.tornLine != 0) {
      std::fprintf(stderr,
                   "brenvik: warning: %s: line %d was cut short when the run was interrupted; "
                   "it is left out and its search done again\n",
                   resultsPath.c_str(), recorded.tornLine);
    }
    if (recorded.alignment) done.emplace(kAlignmentIndex, std::move(*recorded.alignment));
    for (ReplicateResult &r : recorded.replicates) {
      const int index = r.index;
      // The index is copied before the result is moved. If the file holds an index twice, emplace
      // keeps the first and ignores the second.
      done.emplace(index, std::move(r));
    }
    writer.emplace(ResultsWriter::reopen(resultsPath, recorded.keptBytes));
  } else {
    // Has to come before create, because it removes an old results file and makes the directory
    // that the new one goes into.
    prepareNewRun(o);
    writer.emplace(ResultsWriter::create(resultsPath, params));
  }
  // The alignment's entry is taken off when there is one: 41 entries with the alignment among them
  // give 40 resumed replicates.
  summary.replicatesResumed =
      static_cast<int>(done.size()) - static_cast<int>(done.count(kAlignmentIndex));

  // The searches still to do.
  const bool alignmentToDo = done.count(kAlignmentIndex) == 0;
  std::vector<Replicate> todo;
  for (Replicate &r : replicates) {
    if (done.count(r.index) == 0) todo.push_back(std::move(r));
  }
  replicates.clear();
  // Counted before the alignment's job may join the list below, so the figure covers replicates
  // alone.
  summary.replicatesSearched = static_cast<int>(todo.size());

  std::mutex recordLock;
  ProgressBar bar(params.replicates, summary.replicatesResumed, env.progressBar);
  // With PVM this is called from the local thread as well as for the farm's answers, so the
  // writer, the bar and the map are touched only under recordLock. The bar's total is the number
  // of replicates, hence no step for the alignment.
  auto record = [&](ReplicateResult &&r) {
    std::lock_guard<std::mutex> lock(recordLock);
    writer->append(r);  // on disk before anything else is done with it
    if (r.index != kAlignmentIndex) bar.step();
    const int index = r.index;
    done.emplace(index, std::move(r));
  };

  if (!o.pvm) {
    // The alignment goes first among the jobs, so its trees come early.
    if (alignmentToDo) todo.insert(todo.begin(), alignmentJob(alignment));
    searchInProcess(todo, nrows, ncols, o.threads, o.verbose, record);
  } else {
    // The alignment is searched here while the workers search the replicates.
    std::exception_ptr alignmentFailure;
    {
      // Declared inside its own block, so the thread is joined at the closing brace, before
      // alignmentFailure is read and before anything it captured by reference goes out of scope.
      JoiningThread local([&]() {
        // SIGTERM and SIGINT go to the farm's thread, which stops the run
        // (a daemon that is halted sends SIGTERM before it goes).
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGTERM);
        sigaddset(&stops, SIGINT);
        // The mask belongs to the calling thread alone. It is set before the early return and
        // before the search, so the search runs with both signals blocked.
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        if (!alignmentToDo) return;
        try {
          searchInProcess({alignmentJob(alignment)}, nrows, ncols, 1, o.verbose, record);
        } catch (...) {
          // An exception that left the thread's function would end the program, so it is stored
          // here and thrown again on the main thread after the join.
          alignmentFailure = std::current_exception();
        }
      });
      // On a resumed run with every replicate recorded, the farm is not started and only the
      // alignment's search may remain.
      if (!todo.empty()) {
        PvmSettings pvm;
        pvm.workers = o.workers;
        pvm.hostfile = o.hostfile;
        pvm.workerPath = workerPath;
        pvm.batch = o.batch;
        pvm.verbose = o.verbose;
        // Takes the same lock as record, so a notice cannot clear the bar while another thread is
        // stepping it.
        pvm.notice = [&](const std::string &message) {
          std::lock_guard<std::mutex> lock(recordLock);
          bar.clear();
          std::fprintf(stderr, "brenvik: %s\n", message.c_str());
        };
        try {
          // A failure of the results file passes through unchanged, because the other handler's
          // message promises that finished replicates are kept in that very file.
          runOverPvm(todo, nrows, ncols, pvm, record);
        } catch (const ResultsFileError &) {
          throw;
        } catch (const std::runtime_error &e) {
          // Every answered replicate is in the results file already.
          std::lock_guard<std::mutex> lock(recordLock);
          // The lock is needed because the local thread may still be recording. It is released
          // before that thread is joined; holding it longer would leave record waiting forever.
          // With 100 replicates and 41 entries including the alignment, the message says 40 are
          // kept and 60 remain.
          const int kept = static_cast<int>(done.size() - done.count(kAlignmentIndex));
          throw std::runtime_error(std::string(e.what()) + "; " + std::to_string(kept) + " of " +
                                   std::to_string(params.replicates) + " replicates are done and kept in " +
                                   resultsPath + ": add --resume to the same command to search the other " +
                                   std::to_string(params.replicates - kept));
        }
      }
    }
    if (alignmentFailure) std::rethrow_exception(alignmentFailure);
  }
  bar.finish();
  // The writer has to let go of the file before writeSortedResults writes to the same path.
  writer->close();

  // Every search is done: the outputs.
  std::vector<ReplicateResult> sorted;
  // Results arrive in the order the searches end; walking the indexes upward makes the output
  // order independent of that. They are copied, so the map stays whole.
  for (int k = 0; k < params.replicates; ++k) {
    auto it = done.find(k);
    if (it == done.end()) {
      throw std::runtime_error("replicate " + std::to_string(k) + " was never answered");
    }
    sorted.push_back(it->second);
  }
  // A reference into the map, valid because nothing is added or erased any more. at() throws if
  // the alignment has no result.
  const ReplicateResult &best = done.at(kAlignmentIndex);
  writeSortedResults(resultsPath, params, best, sorted);

  const TreeList bestList(best.trees, nrows);
  const TreeList distinct = distinctTrees(bestList);
  writeTreeListFile(inDir(o.out, kBestTreesFile), bestList);
  writeFileAtomically(inDir(o.out, kBestNewickFile), newickOfList(bestList, alignment.names));
  writeTreeListFile(inDir(o.out, kDistinctTreesFile), distinct);
  writeFileAtomically(inDir(o.out, kDistinctNewickFile), newickOfList(distinct, alignment.names));
  // Stays empty without replicates, so each later use of it is guarded by the same test on sorted.
  SupportReport support;
  if (!sorted.empty()) {
    support = computeSupport(bestList.head(), sorted, nrows);
    writeFileAtomically(inDir(o.out, kSupportTableFile),
                        supportTableText(support, alignment.names));
    writeFileAtomically(inDir(o.out, kSupportNewickFile),
                        supportNewick(bestList.head(), support, alignment.names));
  }

  summary.bestScore = best.score;
  summary.bestTrees = bestList.size();
  summary.distinctTrees = distinct.size();

  // The picture of the first best tree's duplication history, and the report.
  PictureInput picture;
  picture.tree = arraysOfTree(bestList.head());
  picture.names = alignment.names;
  if (!sorted.empty()) picture.support = supportOfNodeLabels(support.nodeLabels);
  // The order must follow the members of facts. The seed is passed only when the replicates were
  // not read from a file.
  picture.facts = {summary.bestScore, summary.bestTrees, summary.distinctTrees,
                   static_cast<int>(sorted.size()),
                   summary.bootstrap ? std::optional<std::uint64_t>(summary.seed) : std::nullopt};
  if (o.svg) writeFileAtomically(inDir(o.out, kHistorySvgFile), historySvg(picture));
  ReportData report;
  report.title = o.alignment;
  report.picture = picture;
  for (std::size_t k = 0; k < bestList.size(); ++k) {
    report.bestTrees.push_back(newickOfTree(bestList.at(k), alignment.names));
  }
  if (!sorted.empty()) report.support = supportRowsOf(support, alignment.names);
  report.parameters = {
      {"alignment", o.alignment + " (" + std::to_string(nrows) + " sequences, " +
                        std::to_string(ncols) + " columns)"},
      {"replicates", sorted.empty() ? std::string("none")
                                    : std::to_string(sorted.size()) +
                                          (summary.bootstrap ? ", bootstrap" : ", from " + o.replicates)},
      {"seed", summary.bootstrap && !sorted.empty() ? std::to_string(summary.seed) : std::string("-")},
      {"best score", std::to_string(summary.bestScore)},
      {"best trees", std::to_string(summary.bestTrees) + " rooted, " +
                         std::to_string(summary.distinctTrees) + " distinct unrooted"},
      {"version", BRENVIK_VERSION}};
  writeFileAtomically(inDir(o.out, kReportFile), reportHtml(report));
  // Measured after the last file is written, so the time covers the outputs but cannot appear in
  // the report.
  summary.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return summary;
}

std::string summaryText(const RunSummary &s) {
  char buf[512];
  std::string out;
  std::snprintf(buf, sizeof buf, "alignment    %s: %d sequences, %d columns\n", s.alignment.c_str(),
                s.rows, s.columns);
  out += buf;
  std::snprintf(buf, sizeof buf, "best score   %d\n", s.bestScore);
  out += buf;
  std::snprintf(buf, sizeof buf, "best trees   %zu rooted, %zu distinct unrooted\n", s.bestTrees,
                s.distinctTrees);
  out += buf;
  if (s.replicates == 0) {
    out += "replicates   none (--bootstrap 0): no support computed\n";
  } else {
    // Resumed and newly searched replicates add up: 40 and 60 of 100 print as "100 of 100 done (40
    // from the earlier run), bootstrap".
    std::snprintf(buf, sizeof buf, "replicates   %d of %d done",
                  s.replicatesResumed + s.replicatesSearched, s.replicates);
    out += buf;
    if (s.replicatesResumed > 0) {
      std::snprintf(buf, sizeof buf, " (%d from the earlier run)", s.replicatesResumed);
      out += buf;
    }
    out += s.bootstrap ? ", bootstrap\n" : ", read from the replicate file\n";
  }
  if (s.bootstrap) {
    // The cast makes the argument match %llu, as a 64-bit type may be unsigned long on some
    // platforms.
    std::snprintf(buf, sizeof buf, "seed         %llu\n", static_cast<unsigned long long>(s.seed));
    out += buf;
  }
  std::snprintf(buf, sizeof buf, "time         %.2f s\n", s.seconds);
  out += buf;
  // The directory is shown with one closing slash whether or not it was typed: "out" and "out/"
  // both print as "out/".
  const bool slash = !s.outDir.empty() && s.outDir.back() == '/';
  out += "outputs      " + s.outDir + (slash ? "\n" : "/\n");
  return out;
}

}  // namespace brenvik::driver

/*
 * Carries one run from its options to its finished outputs and puts its closing summary into
 * words. Inputs, records of finished searches and results pass from step to step, while a single
 * RunSummary gathers the figures for the terminal, the report and the log. The order matters: the
 * backend is checked before the run directory changes, resumed replicates are counted before new
 * ones join them, and warnings are complete before the log copies them. A search stopped by a
 * signal can still go through every output step, with its message kept in the summary.
 */
#include "driver/run/run.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "config.h"
#include "driver/run/model_fit.h"
#include "driver/run/steps.h"

namespace brenvik::driver {

namespace {

// What the summary tells before the searches start.
RunSummary startSummary(const Options &o, const steps::Inputs &in, const steps::Records &records) {
  RunSummary summary;
  summary.alignment = o.alignment;
  summary.outDir = o.out;
  summary.seed = o.seed;
  // True when no replicate file was named, so it also holds for a run with --bootstrap 0.
  summary.bootstrap = o.replicates.empty();
  summary.rows = in.parameters.rows;
  summary.columns = in.parameters.columns;
  summary.replicates = in.parameters.replicates;
  summary.replicatesResumed = steps::provenReplicates(records);
  return summary;
}

// "1,234,567": a count as the warnings write it.
std::string grouped(long long count) {
  std::string digits = std::to_string(count);
  // Works from the right so that positions still to come do not shift: "1234567" gets a comma at
  // 4, then at 1, giving "1,234,567". "999" starts at 0 and gets none. The count must not be
  // negative, as a sign would be taken for a digit.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}

// One warning per list cut at --max-trees: the alignment's best trees, its
// near trees (near.tsv), and the replicates' lists together.
std::vector<std::string> cutListWarnings(const Options &o, const steps::Results &results) {
  std::vector<std::string> out;
  const std::string cap = "--max-trees " + grouped(o.maxTrees);
  const ReplicateResult &a = *results.best;
  if (a.bestCount() > static_cast<long long>(a.trees.size())) {
    out.push_back("warning: the best-tree list is cut at " + cap + ": " + grouped(a.trees.size()) +
                  " kept of " + grouped(a.bestCount()) +
                  " best trees; the count and the support cover them all");
  }
  // The best trees are counted along with the near ones: 300 best and 900 near trees make 1,200,
  // which a limit of 1,000 cuts.
  const long long nearAll = a.bestCount() + a.nearTotal();
  if (o.keepWithin > 0 && nearAll > o.maxTrees) {
    out.push_back("warning: near.tsv is cut at " + cap + ": " + grouped(o.maxTrees) + " kept of " +
                  grouped(nearAll) + " trees within " + std::to_string(o.keepWithin) +
                  " steps of the best");
  }
  long long cut = 0;
  for (const ReplicateResult &r : results.sorted) cut += r.cut() ? 1 : 0;
  if (cut > 0) {
    out.push_back(std::string("warning: the best-tree list") + (cut == 1 ? " of " : "s of ") +
                  grouped(cut) + (cut == 1 ? " replicate is" : " replicates are") + " cut at " +
                  cap + "; their support counts every best tree");
  }
  return out;
}

}  // namespace

RunSummary runBrenvik(const Options &o, const RunEnvironment &env) {
  // The steady clock measures the duration, unaffected by changes to the system time; the wall
  // clock gives the date for the log.
  const auto started = std::chrono::steady_clock::now();
  const WallClock::time_point startedAt = WallClock::now();
  const std::unique_ptr<SearchBackend> backend =
      env.makeBackend != nullptr ? env.makeBackend(o) : makeInProcessBackend(o);
  steps::Inputs in = steps::readInputs(o);
  // Comes before openRunDirectory, which under --force removes the old run's files; an exception
  // here leaves them in place.
  backend->checkReady();
  steps::Records records = steps::openRunDirectory(o, in.parameters);
  // Must precede searchAll, which adds its results to the same records: counted later, replicates
  // searched now would pass for resumed ones.
  RunSummary summary = startSummary(o, in, records);
  // Moves the replicates out of the inputs, so in.replicates is empty from here on.
  const steps::SearchOutcome searched =
      steps::searchAll(o, *backend, in, records, env.progressBar, started);
  summary.replicatesSearched = searched.replicatesSearched;
  summary.stopped = searched.stopped;
  const steps::Results results = steps::finishResults(in, records, !searched.stopped.empty());
  summary.explored = results.best->explored;
  for (const ReplicateResult &r : results.sorted) summary.explored += r.explored;
  for (const std::string &w : cutListWarnings(o, results)) {
    std::fprintf(stderr, "brenvik: %s\n", w.c_str());
    // Added to the inputs' warnings so that they reach both brenvik.log and summary.json.
    in.warnings.push_back(w);
  }
  const SupportReport support = steps::writeTreeOutputs(o, in, results, summary);
  const ConsensusTrees consensus = steps::writeConsensusTrees(o, in, results);
  const steps::ModelFit fit = steps::fitModel(o, in, results);
  const std::vector<steps::Evaluation> evaluations = steps::evaluateGivenTrees(in, results);
  steps::writeModelFitFiles(o, in, fit, evaluations);
  summary.unconstrainedScore = fit.unconstrainedScore;
  summary.extraSteps = fit.test.extraSteps;
  summary.fitP = fit.test.p;
  summary.fitLine = steps::modelFitLine(fit);
  if (!o.evaluate.empty()) summary.evaluationTable = steps::evaluationTable(evaluations);
  RunLog log = steps::startRunLog(o, env, in, records, backend->runningText(), startedAt);
  // Measured once, before the report and records are written, so that they all show the same time;
  // writing them is not included.
  log.seconds = summary.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  steps::writeReport(o, in, results, support, summary, consensus, log);
  // The log is moved away here, so writeReport has to come first.
  steps::writeRunRecords(o, in, results, support, consensus, summary, std::move(log));
  summary.treeText = steps::referenceTreeText(in, results, support);
  return summary;
}

std::string notProvenLine(int best, int lowerBound) {
  return "not proven optimal: best " + std::to_string(best) + ", proven lower bound " +
         std::to_string(lowerBound) + " (gap " + gapText(best, lowerBound) + ")";
}

// Also goes into brenvik.log, before the tree text is set. The evaluation table, tree text and
// stop message are not part of it.
std::string summaryText(const RunSummary &s) {
  char buf[512];
  std::string out;
  std::snprintf(buf, sizeof buf, "alignment    %s: %d sequences, %d columns\n", s.alignment.c_str(),
                s.rows, s.columns);
  out += buf;
  std::snprintf(buf, sizeof buf, "best score   %d\n", s.bestScore);
  out += buf;
  if (!s.proven) out += "             " + notProvenLine(s.bestScore, s.lowerBound) + "\n";
  std::snprintf(buf, sizeof buf, "best trees   %zu rooted, %zu distinct unrooted\n", s.bestTrees,
                s.distinctTrees);
  out += buf;
  if (s.replicates == 0) {
    out += "replicates   none (--bootstrap 0): no support computed\n";
  } else {
    // Resumed and new replicates are added up: 40 resumed and 50 searched of 100 give "90 of 100
    // done (40 from the earlier run)".
    std::snprintf(buf, sizeof buf, "replicates   %d of %d done",
                  s.replicatesResumed + s.replicatesSearched, s.replicates);
    out += buf;
    if (s.replicatesResumed > 0) {
      std::snprintf(buf, sizeof buf, " (%d from the earlier run)", s.replicatesResumed);
      out += buf;
    }
    out += s.bootstrap ? ", bootstrap" : ", read from the replicate file";
    if (s.replicatesNotProven > 0) {
      std::snprintf(buf, sizeof buf, " (%d not proven optimal)", s.replicatesNotProven);
      out += buf;
    }
    out += "\n";
  }
  if (s.bootstrap) {
    std::snprintf(buf, sizeof buf, "seed         %llu\n", static_cast<unsigned long long>(s.seed));
    out += buf;
  }
  std::snprintf(buf, sizeof buf, "time         %.2f s\n", s.seconds);
  out += buf;
  // Avoids a doubled slash: "out" and "out/" both print as "out/". The empty test comes first
  // because back() on an empty string is undefined.
  const bool slash = !s.outDir.empty() && s.outDir.back() == '/';
  if (!s.fitLine.empty()) out += "model fit    " + s.fitLine + "\n";
  out += "outputs      " + s.outDir + (slash ? "\n" : "/\n");
  return out;
}

}  // namespace brenvik::driver

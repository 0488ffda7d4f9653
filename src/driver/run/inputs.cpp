// Step 1 of a run: read and check everything before the run directory is
// touched, put the rows in chromosome order (--order), and tell what
// reading met.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "driver/alignment_input/bootstrap.h"
#include "driver/alignment_input/replicate_files.h"
#include "driver/alignment_input/row_order.h"
#include "driver/run/steps.h"
#include "driver/tree_input/newick_reader.h"
#include "tree/tree.h"

namespace brenvik::driver::steps {

namespace fs = std::filesystem;

namespace {

std::string digestOf(const std::vector<std::string> &names, const std::vector<Replicate> &sets,
                     const std::vector<std::string> &rows) {
  std::vector<std::string> parts = names;
  parts.insert(parts.end(), rows.begin(), rows.end());
  for (const Replicate &r : sets) parts.insert(parts.end(), r.rows.begin(), r.rows.end());
  return digestText(parts);
}

RunParameters parametersOf(const Options &o, const Alignment &alignment) {
  RunParameters params;
  params.input = fs::absolute(o.alignment).lexically_normal().string();
  params.format = o.format;
  params.unknownAsGap = o.unknownAsGap;
  params.seed = o.seed;
  params.rows = static_cast<int>(alignment.rows.size());
  params.columns = static_cast<int>(alignment.rows.front().size());
  params.inputDigest = digestOf(alignment.names, {}, alignment.rows);
  params.keepWithin = o.keepWithin;
  return params;
}

// The replicates of --replicates (recorded with their digest), their names
// matched against the alignment's as it was read.
std::vector<Replicate> replicatesFromFile(const Options &o, const Alignment &alignment,
                                          RunParameters &params) {
  ReadOptions readReps;
  readReps.unknownAsGap = o.unknownAsGap;
  std::vector<Replicate> replicates =
      readReplicates(o.replicates, readReps, params.rows, params.columns, alignment.names);
  params.source = fs::absolute(o.replicates).lexically_normal().string();
  params.sourceDigest = digestOf({}, replicates, {});
  return replicates;
}

// The rows of the alignment and of the replicates read so far in the order
// of --order, which the results file records.
void putInOrder(const std::vector<int> &order, Inputs &in) {
  if (isIdentityOrder(order)) return;
  in.alignment.names = inRowOrder(in.alignment.names, order);
  in.alignment.rows = inRowOrder(in.alignment.rows, order);
  for (Replicate &r : in.replicates) r.rows = inRowOrder(r.rows, order);
  in.parameters.order = order;
}

// What reading met that the user should know, each given on standard error.
std::vector<std::string> readingWarnings(const Options &o, const Inputs &in) {
  std::vector<std::string> out;
  for (const std::string &note : readingNotes(in.alignment.readAsOther)) {
    out.push_back("note: " + note);
  }
  if (o.order.empty()) {
    if (const auto order = numberingWarning(in.alignment.names))
      out.push_back("warning: " + *order);
  }
  for (const std::string &w : statisticsWarnings(in.statistics, in.alignment.names)) {
    out.push_back("warning: " + w);
  }
  for (const std::string &w : out) std::fprintf(stderr, "brenvik: %s\n", w.c_str());
  return out;
}

// The exhaustive search keeps a tree store per leaf count: beyond
// kMaxSearchRows rows it would not fit any machine.
void checkSearchReach(const Options &o, int rows) {
  if (o.search != SearchEngine::Exhaustive || rows <= kMaxSearchRows) return;
  throw UsageError("the exhaustive search serves alignments of up to " +
                   std::to_string(kMaxSearchRows) + " sequences and " + o.alignment + " has " +
                   std::to_string(rows) +
                   "; use --search exact (the default), which serves up to " +
                   std::to_string(kMaxAlignmentRows));
}

}  // namespace

std::string inDir(const std::string &dir, const char *name) {
  return (fs::path(dir) / name).string();
}

Inputs readInputs(const Options &o) {
  ReadOptions read;
  read.format = formatNamed(o.format);
  read.unknownAsGap = o.unknownAsGap;
  Inputs in;
  in.alignment = readAlignment(o.alignment, read);
  checkSearchReach(o, static_cast<int>(in.alignment.rows.size()));
  in.parameters = parametersOf(o, in.alignment);  // the alignment's digest as read
  if (!o.replicates.empty()) in.replicates = replicatesFromFile(o, in.alignment, in.parameters);
  if (!o.order.empty()) putInOrder(readRowOrder(o.order, in.alignment.names), in);
  if (o.replicates.empty()) {
    in.replicates = makeBootstrapReplicates(in.alignment, o.bootstrap, o.seed);
  }
  in.parameters.replicates = static_cast<int>(in.replicates.size());
  if (!o.evaluate.empty()) {
    for (GivenTree &t : readNewickTrees(o.evaluate, in.alignment.names)) {
      in.givenTrees.push_back(std::move(t.tree));
    }
  }
  in.statistics = alignmentStatistics(in.alignment.rows);
  in.warnings = readingWarnings(o, in);
  return in;
}

}  // namespace brenvik::driver::steps

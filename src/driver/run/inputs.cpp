// Step 1 of a run: read and check everything before the run directory is
// touched.
#include <filesystem>
#include <stdexcept>

#include "driver/alignment_input/bootstrap.h"
#include "driver/alignment_input/replicate_files.h"
#include "driver/run/steps.h"
#include "driver/tree_input/newick_reader.h"
#include "tree/tree.h"

namespace brenvik::driver::steps {

namespace fs = std::filesystem;

namespace {

// The parts follow one another as names, rows, then each set's rows in turn. Callers pass empty
// lists for what they leave out, so the same function digests the alignment and the replicate
// file.
std::string digestOf(const std::vector<std::string> &names, const std::vector<Replicate> &sets,
                     const std::vector<std::string> &rows) {
  std::vector<std::string> parts = names;
  parts.insert(parts.end(), rows.begin(), rows.end());
  for (const Replicate &r : sets) parts.insert(parts.end(), r.rows.begin(), r.rows.end());
  return digestText(parts);
}

// The replicate count, source and source digest are still unset on return; they are known only
// once the replicates exist. At least one row is required, because the column count is read from
// the first.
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

// Resampled replicates, or those of --replicates (recorded with their digest).
std::vector<Replicate> replicatesOf(const Options &o, const Alignment &alignment,
                                    RunParameters &params) {
  // Returning here leaves source and sourceDigest unset, so only a run with a replicate file
  // records them.
  if (o.replicates.empty()) return makeBootstrapReplicates(alignment, o.bootstrap, o.seed);
  ReadOptions readReps;
  readReps.unknownAsGap = o.unknownAsGap;
  std::vector<Replicate> replicates =
      readReplicates(o.replicates, readReps, params.rows, params.columns, alignment.names);
  params.source = fs::absolute(o.replicates).lexically_normal().string();
  params.sourceDigest = digestOf({}, replicates, {});
  return replicates;
}

// The exhaustive search keeps a tree store per leaf count: beyond
// kMaxSearchRows rows it would not fit any machine.
void checkSearchReach(const Options &o, int rows) {
  // The limit itself is accepted: exactly kMaxSearchRows rows still pass, and other engines are
  // not held to it.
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
  // Checked straight after the alignment is read, so a refused run spends no time on resampling or
  // on reading replicates.
  checkSearchReach(o, static_cast<int>(in.alignment.rows.size()));
  in.parameters = parametersOf(o, in.alignment);
  // Must follow parametersOf: it reads the row and column counts from the parameters and adds the
  // source to them.
  in.replicates = replicatesOf(o, in.alignment, in.parameters);
  in.parameters.replicates = static_cast<int>(in.replicates.size());
  if (!o.evaluate.empty()) {
    // Only the tree is kept from each entry. The order stays as read, since evaluations are later
    // numbered by position.
    for (GivenTree &t : readNewickTrees(o.evaluate, in.alignment.names)) {
      in.givenTrees.push_back(std::move(t.tree));
    }
  }
  return in;
}

}  // namespace brenvik::driver::steps

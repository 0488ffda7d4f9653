// Step 2 of a run: open the run directory, for a new run or to resume one.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "driver/run/steps.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver::steps {

namespace fs = std::filesystem;

namespace {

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
      fs::remove(inDir(o.out, name), ec);
      if (ec) throw std::runtime_error("cannot remove " + inDir(o.out, name) + ": " + ec.message());
    }
  }
  fs::create_directories(o.out, ec);
  if (ec) throw std::runtime_error("cannot create the directory " + o.out + ": " + ec.message());
}

// The checkpoint of the alignment's search, read and checked to belong to
// this run; one that does not is refused with what to do.
CheckpointContents takeUpCheckpoint(const Options &o, const Records &records) {
  const std::string refusal = "cannot resume the run in " + o.out + ": ";
  const std::string remedy = "; remove it to search the alignment from the start";
  CheckpointContents c;
  try {
    c = readCheckpointFile(records.checkpointPath);
  } catch (const CheckpointFileError &e) {
    throw std::runtime_error(refusal + e.what() + remedy);
  }
  const std::string mismatch = checkpointMismatch(c.owner, records.checkpointOwner);
  if (!mismatch.empty()) {
    throw std::runtime_error(refusal + "the checkpoint " + records.checkpointPath + " is not of " +
                             "this run: " + mismatch + remedy);
  }
  return c;
}

// Reads back the run to continue; a torn last line is reported and searched
// again.
void resumeRun(const Options &o, const RunParameters &parameters, Records &records) {
  std::error_code ec;
  if (!fs::exists(records.resultsPath, ec)) {
    throw std::runtime_error("there is no run to resume in " + o.out + " (no " +
                             std::string(kResultsFile) + ")");
  }
  ResultsContents recorded = readResultsFile(records.resultsPath);
  const std::string mismatch = parameterMismatch(recorded.parameters, parameters);
  if (!mismatch.empty()) {
    throw std::runtime_error("cannot resume the run in " + o.out + ": " + mismatch);
  }
  for (const std::string &note : pathNotes(recorded.parameters, parameters)) {
    std::fprintf(stderr, "brenvik: note: %s\n", note.c_str());
  }
  if (recorded.tornLine != 0) {
    const std::string warning = "warning: " + records.resultsPath + ": line " +
                                std::to_string(recorded.tornLine) +
                                " was cut short when the run was interrupted; it is left out "
                                "and its search done again";
    std::fprintf(stderr, "brenvik: %s\n", warning.c_str());
    records.warnings.push_back(warning);
  }
  // The alignment's search cut short goes on from its checkpoint; checked
  // before anything in the directory changes.
  const bool alignmentDone = recorded.alignment && recorded.alignment->proven;
  std::error_code exists;
  if (!alignmentDone && fs::exists(records.checkpointPath, exists)) {
    records.checkpoint = takeUpCheckpoint(o, records);
  }
  // Records of any version or engine come back in the canonical order.
  if (recorded.alignment) {
    canonicalizeResult(*recorded.alignment, parameters.rows);
    records.done.emplace(kAlignmentIndex, std::move(*recorded.alignment));
  }
  for (ReplicateResult &r : recorded.replicates) {
    canonicalizeResult(r, parameters.rows);
    const int index = r.index;
    records.done.emplace(index, std::move(r));
  }
  records.writer.emplace(ResultsWriter::reopen(records.resultsPath, recorded.keptBytes));
}

}  // namespace

Records openRunDirectory(const Options &o, const RunParameters &parameters) {
  Records records;
  records.resultsPath = inDir(o.out, kResultsFile);
  records.checkpointPath = inDir(o.out, kCheckpointFile);
  records.checkpointOwner = {parameters.inputDigest, parameters.rows, parameters.columns,
                             parameters.keepWithin};
  if (o.resume) {
    resumeRun(o, parameters, records);
  } else {
    prepareNewRun(o);
    records.writer.emplace(ResultsWriter::create(records.resultsPath, parameters));
  }
  return records;
}

}  // namespace brenvik::driver::steps

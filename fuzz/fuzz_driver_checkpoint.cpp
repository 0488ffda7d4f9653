// Fuzz target: the checkpoint of the alignment's exact search that --resume
// reads back (parseCheckpoint).
//
// Every input is either read or refused with a CheckpointFileError whose
// message is one line naming the source. What is read must be what the
// reader promises: a lower bound no higher than the best score, trees kept
// within keep-within of the best with one at the best, histories of fewer
// reductions than rows, each reduction's position and half within the rows
// (the search checks the rest when it takes the checkpoint up). Read contents written out
// again read back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/results/checkpoint_file.h"
#include "fuzz_driver_support.h"

namespace {

using namespace brenvik::driver;
using brenvik::ExactUnit;
using brenvik::Reduction;
using brenvik::ScoredHistory;
using brenvik::fuzz::broken;

void checkHistory(const std::vector<Reduction> &history, int rows) {
  if (history.size() >= static_cast<std::size_t>(rows)) broken("a history longer than the rows");
  for (const Reduction &r : history) {
    if (r.half < 1 || r.half > rows / 2 || r.position > rows - 2)
      broken("a reduction outside the rows");
  }
}

void checkContents(const CheckpointContents &c) {
  const brenvik::ExactCheckpoint &s = c.state;
  const int rows = c.owner.rows;
  if (s.best >= 0 && s.lowerBound > s.best) broken("a lower bound above the best score");
  bool bestHeld = s.best < 0;
  for (const ScoredHistory &t : s.kept) {
    if (t.score < s.best || t.score > s.best + c.owner.keepWithin)
      broken("a tree kept outside keep-within of the best");
    bestHeld = bestHeld || t.score == s.best;
    checkHistory(t.reductions, rows);
  }
  if (!bestHeld) broken("no tree kept at the best score");
  for (const std::vector<ExactUnit> *units : {&s.done, &s.left}) {
    for (const ExactUnit &u : *units) checkHistory(u.reductions, rows);
  }
}

bool sameUnits(const std::vector<ExactUnit> &a, const std::vector<ExactUnit> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].reductions != b[k].reductions) return false;
  }
  return true;
}

// Written out again, the contents read back the same.
void checkRoundTrip(const CheckpointContents &c) {
  const std::string text = formatCheckpoint(c.owner, c.state);
  CheckpointContents back;
  try {
    back = parseCheckpoint(text, brenvik::fuzz::kSource);
  } catch (const CheckpointFileError &e) {
    broken("contents written out again are refused", e.what());
  }
  if (formatCheckpoint(back.owner, back.state) != text ||
      !sameUnits(back.state.done, c.state.done) || !sameUnits(back.state.left, c.state.left)) {
    broken("contents written out again read otherwise");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(bytes), size);
  const std::optional<CheckpointContents> contents =
      brenvik::fuzz::readOrRefused<CheckpointFileError>(
          [&] { return parseCheckpoint(text, brenvik::fuzz::kSource); });
  if (!contents) return 0;
  checkContents(*contents);
  checkRoundTrip(*contents);
  return 0;
}

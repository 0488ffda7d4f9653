// The progress bar and the exact search's lines: what they show, and that
// they stay quiet when not asked.
#include <gtest/gtest.h>

#include <cstdio>

#include "driver/execution/progress.h"

namespace {

using brenvik::driver::batchProgressLine;
using brenvik::driver::ExactProgress;
using brenvik::driver::exactUnitsLine;
using brenvik::driver::newBestLine;
using brenvik::driver::ProgressBar;
using brenvik::driver::progressLine;
using brenvik::driver::SearchProgress;

TEST(Progress, ShowsDoneRateAndTimeLeft) {
  EXPECT_EQ(progressLine(25, 100, 5.0),
            "[#######                       ] 25/100 replicates  5.0/s  0:15 left");
  EXPECT_EQ(progressLine(100, 100, 50.0),
            "[##############################] 100/100 replicates  2.0/s  0:00 left");
  // An hour and more is shown with hours.
  EXPECT_EQ(progressLine(1, 1000, 10.0),
            "[                              ] 1/1000 replicates  0.1/s  2:46:30 left");
  // Before the first replicate there is no rate to show.
  EXPECT_EQ(progressLine(0, 10, 3.0), "[                              ] 0/10 replicates");
}

std::string written(std::FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  return out;
}

TEST(Progress, DrawsOnlyWhenEnabledAndClearsItsLine) {
  std::FILE *quiet = std::tmpfile();
  {
    ProgressBar bar(3, 0, false, quiet);
    bar.step();
    bar.step();
    bar.step();
  }
  EXPECT_EQ(written(quiet), "");
  std::fclose(quiet);

  std::FILE *shown = std::tmpfile();
  {
    ProgressBar bar(2, 0, true, shown);
    bar.step();
    bar.step();  // the last one is always drawn
  }
  const std::string out = written(shown);
  EXPECT_EQ(out.rfind("\r[", 0), 0u);
  EXPECT_NE(out.find("2/2 replicates"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[K");  // cleared at the end
  std::fclose(shown);

  // Nothing left to do (a finished run resumed): nothing drawn.
  std::FILE *none = std::tmpfile();
  { ProgressBar bar(4, 4, true, none); }
  EXPECT_EQ(written(none), "");
  std::fclose(none);
}

// Progress of a search split into units (over PVM).
SearchProgress unitsProgress(std::size_t answered, std::size_t units, int best, int lowerBound,
                             int bound, int searchesDone) {
  SearchProgress p;
  p.kind = SearchProgress::Kind::Units;
  p.answered = answered;
  p.units = units;
  p.best = best;
  p.lowerBound = lowerBound;
  p.bound = bound;
  p.searchesDone = searchesDone;
  return p;
}

// The exact search over PVM: units answered of all, the alignment's best
// score and lower bound, the bound of the search handed out, the replicates
// done.
TEST(Progress, TheUnitsLineShowsUnitsBestScoreAndBound) {
  EXPECT_EQ(exactUnitsLine(unitsProgress(1234, 5000, 812, 800, 815, 3), 12, 42.0),
            "exact search over PVM: 1,234 of 5,000 units answered, best score 812, lower bound "
            "800 (gap 1.5%), bound 815, 3 of 12 replicates done, 0:42");
  // Nothing known yet, and no replicates.
  EXPECT_EQ(exactUnitsLine(unitsProgress(0, 144, -1, -1, -1, 0), 0, 0.0),
            "exact search over PVM: 0 of 144 units answered, best score -, bound -, 0:00");

  std::FILE *shown = std::tmpfile();
  {
    ExactProgress line(true, shown);
    line.showUnits(unitsProgress(1, 3, -1, -1, -1, 0), 0);
    line.showUnits(unitsProgress(2, 3, 50, 40, 50, 0), 0);  // within a fifth of a second: not drawn
    line.clear();
    line.showUnits(unitsProgress(3, 3, 48, 48, 48, 0), 0);  // the last unit is always drawn
  }
  const std::string out = written(shown);
  EXPECT_EQ(out.find("2 of 3"), std::string::npos) << out;
  EXPECT_NE(out.find("1 of 3 units answered, best score -"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\x1b[K\rexact search over PVM: 3 of 3 units answered, best score 48"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.substr(out.size() - 4), "\r\x1b[K");  // cleared at the end
  std::fclose(shown);
}

// The lines written without a terminal (a batch job's log) and the
// --verbose line of a new best: the best score with its lower bound and gap,
// the work done (partial histories here, units over PVM), the replicates.
TEST(Progress, BatchAndNewBestLinesShowTheBoundAndTheWorkDone) {
  SearchProgress here;
  here.explored = 1234567;
  here.best = 2982;
  here.lowerBound = 2950;
  here.searchesDone = 3;
  EXPECT_EQ(batchProgressLine(here, 100, 300.0),
            "progress 5:00: best score 2982, lower bound 2950 (gap 1.1%), 1,234,567 partial "
            "histories, 3 of 100 replicates done");
  EXPECT_EQ(batchProgressLine(SearchProgress{}, 0, 1.0),
            "progress 0:01: best score -, 0 partial histories");
  EXPECT_EQ(newBestLine(here, 42.0),
            "new best score 2982 of the alignment, lower bound 2950 (gap 1.1%), after 1,234,567 "
            "partial histories, 0:42");
  EXPECT_EQ(batchProgressLine(unitsProgress(37, 240, 812, 800, 815, 0), 0, 61.0),
            "progress 1:01: best score 812, lower bound 800 (gap 1.5%), 37 of 240 units answered");
}

}  // namespace

#include "app/estimate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kiln::app {
namespace {

using manifest::StepTime;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::vector<StepTime> lastBuild{
    {0, "Getting the kiln's source", 60}, {1, "Tools", 300}, {2, "Compiling", 900}, {3, "Packing", 120}};

TEST(Estimate, TimeLeftAndTheBarFromTheLastBuild) {
  struct Case {
    const char* what;
    std::vector<StepTime> history;
    StepNow now;
    double fill;
    long long left;
    bool over, timed;
  } cases[] = {
      {"before the count, the last build's steps follow",
       lastBuild,
       {0, 0, "Getting the kiln's source", 30},
       0,
       1350,
       false,
       false},
      {"half of step 1", lastBuild, {1, 3, "Tools", 150}, 0.5 / 3, 150 + 1020, false, true},
      {"at 0.9 of its time", lastBuild, {1, 3, "Tools", 270}, 0.9 / 3, 30 + 1020, false, true},
      {"past its time it is nearly done", lastBuild, {1, 3, "Tools", 450}, 0.94 / 3, 18 + 1020, true, true},
      {"far past it, never the next step",
       lastBuild,
       {1, 3, "Tools", 30000},
       (1 - 0.09 / 100) / 3,
       1021,
       true,
       true},
      {"the last step", lastBuild, {3, 3, "Packing", 60}, 2.5 / 3, 60, false, true},
      {"a renumbered step is known by its text",
       lastBuild,
       {2, 3, "Tools", 0},
       1.0 / 3,
       300 + 120,
       false,
       true},
      // A later step the last build did not have: no time left, the bar still fills the known step.
      {"a step more than last time", lastBuild, {3, 4, "Packing", 0}, 0.5, -1, false, true},
      {"a step never seen", lastBuild, {2, 3, "Linking", 100}, 1.0 / 3, -1, false, false},
      {"no earlier build", {}, {2, 3, "Compiling", 100}, 1.0 / 3, -1, false, false},
      {"a count past the steps stays in the last share", {}, {12, 10, "x", 0}, 0.9, -1, false, false},
  };
  for (const Case& c : cases) {
    Estimate e = estimate(c.history, c.now);
    EXPECT_NEAR(e.fill, c.fill, 1e-9) << c.what;
    EXPECT_EQ(e.left, c.left) << c.what;
    EXPECT_EQ(e.over, c.over) << c.what;
    EXPECT_EQ(e.timed, c.timed) << c.what;
    EXPECT_LE(e.fill, e.shareTo) << c.what;
    EXPECT_GE(e.fill, e.shareFrom) << c.what;
  }
}

// Second by second through a step and past its time: the fill never goes back and never reaches the
// next step, the time left never goes up or below zero.
TEST(Estimate, AStepThatRunsOverMovesOnAndNeverEnds) {
  double fill = -1;
  long long left = 1 << 30;
  for (long long spent = 0; spent <= 6000; spent++) {
    Estimate e = estimate(lastBuild, {2, 3, "Compiling", spent});
    EXPECT_GE(e.fill, fill) << spent;
    EXPECT_LT(e.fill, 2.0 / 3) << spent;
    EXPECT_LE(e.left, left) << spent;
    EXPECT_GE(e.left, 120) << spent;
    fill = e.fill;
    left = e.left;
  }
  EXPECT_GT(left, 120);  // still some of the step left
}

TEST(Estimate, MinutesLeft) {
  struct Case {
    long long seconds;
    const char* want;
  } cases[] = {{0, "about 1 min left"},
               {59, "about 1 min left"},
               {60, "about 1 min left"},
               {61, "about 2 min left"},
               {1350, "about 23 min left"}};
  for (const Case& c : cases) EXPECT_EQ(minutesLeft(c.seconds), c.want) << c.seconds;
}

TEST(SpeedMeter, AveragesOverTheLastSeconds) {
  const auto t0 = sys::Steady::time_point{} + seconds(1000);
  SpeedMeter m(seconds(5));
  EXPECT_EQ(m.bytesPerSecond(t0), 0);
  m.add(t0, 0);
  EXPECT_EQ(m.bytesPerSecond(t0 + seconds(1)), 0) << "one sample says nothing";
  m.add(t0 + seconds(2), 20'000'000);
  EXPECT_DOUBLE_EQ(m.bytesPerSecond(t0 + seconds(2)), 10e6);
  // A burst ten seconds later: only the last five seconds (and the sample before them) count.
  for (int s = 3; s <= 12; s++) m.add(t0 + seconds(s), 20'000'000 + int64_t(s - 2) * 1'000'000);
  EXPECT_DOUBLE_EQ(m.bytesPerSecond(t0 + seconds(12)), 1e6);
  // A stall: the time since the newest sample lowers the speed (from the last sample before the window).
  EXPECT_DOUBLE_EQ(m.bytesPerSecond(t0 + seconds(17)), 1e6 / 6);
  // Fewer bytes than before: another download, measured afresh.
  m.add(t0 + seconds(18), 100);
  EXPECT_EQ(m.bytesPerSecond(t0 + seconds(18)), 0);
  m.add(t0 + seconds(18) + milliseconds(500), 4'000'100);
  EXPECT_DOUBLE_EQ(m.bytesPerSecond(t0 + seconds(18) + milliseconds(500)), 8e6);
}

TEST(DownloadLine, WithAndWithoutLengthAndSpeed) {
  struct Case {
    int64_t received, total;
    double speed;
    const char* want;
  } cases[] = {
      {45'000'000, 120'000'000, 8.2e6,
       "Downloading quillon/quarry: 45 of 120 MB, 8.2 MB/s, about 1 min left"},
      {45'000'000, 1'200'000'000, 8.2e6,
       "Downloading quillon/quarry: 45 of 1200 MB, 8.2 MB/s, about 3 min left"},
      {45'000'000, 0, 8.2e6, "Downloading quillon/quarry: 45 MB, 8.2 MB/s"},
      {45'000'000, 120'000'000, 0, "Downloading quillon/quarry: 45 of 120 MB"},
      {400'000, -1, 0, "Downloading quillon/quarry: 0 MB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(downloadLine("quillon/quarry", c.received, c.total, c.speed), c.want) << c.want;
}

}  // namespace
}  // namespace kiln::app

#include "term/quiet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kiln::term {
namespace {

using std::chrono::milliseconds;

class TestClock : public sys::Clock {
 public:
  sys::Steady::time_point steady() const override { return start_ + now_; }
  void move(milliseconds d) { now_ += d; }
  milliseconds now() const { return now_; }

 private:
  sys::Steady::time_point start_ = sys::Steady::now();
  milliseconds now_{0};
};

// A console as Windows 10 1809 runs it: what the program wrote reaches the output pipe only when the
// console renders it, at the given times after the program's end, and closing the console drops what is
// not rendered yet. The program's last line is the last rendering. (The sleeps are 20 ms steps, so the
// renderings are seen on those steps.)
struct Case {
  const char* what;
  std::vector<int> renders;  // ms after the end
  int closedAt;              // ms after the end when the console may be closed
};

TEST(QuietOutput, TheConsoleIsClosedOnlyAfterTheLastRenderingOrAtTheLimit) {
  const Case cases[] = {
      {"everything rendered before the end", {}, 500},
      {"the last line rendered at once", {0}, 500},
      {"the last line rendered late", {120}, 620},
      {"the last line rendered just before the quiet time is up", {480}, 980},
      {"a few renderings in a row", {100, 200, 300, 700}, 1200},
      {"helpers that go on writing", {100, 400, 800, 1200, 1600, 1900, 2100, 2400}, 2000},
  };
  for (const Case& c : cases) {
    TestClock clock;
    QuietOutput quiet(clock);
    quiet.output();  // the program's output up to its end
    size_t rendered = 0;
    auto renderDue = [&] {
      while (rendered < c.renders.size() && milliseconds(c.renders[rendered]) <= clock.now()) {
        quiet.output();
        rendered++;
      }
    };
    renderDue();
    quiet.waitAfterEnd([&](milliseconds d) {
      EXPECT_GT(d.count(), 0) << c.what;
      clock.move(d);
      renderDue();
    });
    EXPECT_EQ(clock.now().count(), c.closedAt) << c.what;
    // Every rendering before the limit is in the output; closing at once (at 0) would have dropped
    // every one of them that came later.
    for (int at : c.renders) {
      if (at < 2000) {
        EXPECT_LT(at, clock.now().count()) << c.what;
      }
    }
  }
}

TEST(QuietOutput, HelpersThatStillRunKeepTheConsoleUpToTheLimit) {
  for (int helpersEndAt : {300, 1400, 5000}) {
    TestClock clock;
    QuietOutput quiet(clock);
    quiet.waitAfterEnd([&](milliseconds d) { clock.move(d); },
                       [&] { return clock.now().count() < helpersEndAt; });
    EXPECT_EQ(clock.now().count(), std::min(std::max(helpersEndAt, 500), 2000)) << helpersEndAt;
  }
}

TEST(QuietOutput, OutputFromAnotherThreadRestartsTheWait) {
  TestClock clock;
  QuietOutput quiet(clock, milliseconds(100), milliseconds(1000));
  int sleeps = 0;
  quiet.waitAfterEnd([&](milliseconds d) {
    clock.move(d);
    if (++sleeps == 3) quiet.output();  // as the reader thread does, between two sleeps
  });
  EXPECT_GE(clock.now().count(), 140);
  EXPECT_LE(clock.now().count(), 170);
}

}  // namespace
}  // namespace kiln::term

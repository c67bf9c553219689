// How far a build is and how long it has left, from the step times of the last finished build, and
// how fast a download goes. Pure: the run's snapshot and the clock's readings come in as values.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/state.h"
#include "sys/clock.h"

namespace kiln::app {

// Where a run is: its step counter ("[n/m]", 0 of 0 before the first) and the whole seconds spent in
// the current step.
struct StepNow {
  int64_t step = 0, steps = 0;
  std::string_view text;
  long long spent = 0;
};

struct Estimate {
  double fill = 0;                    // the bar's filled part, 0 to 1
  double shareFrom = 0, shareTo = 1;  // the current step's share of the bar
  bool timed = false;                 // the current step has an expected time: the fill moves within it
  long long left = -1;                // seconds left for the whole build; -1 when the history cannot say
  bool over = false;                  // the current step runs past its expected time
};

// The expected seconds of a step: the history's step of the same number and text, else the first of
// the same text (a step renumbered); nullopt when neither was recorded.
std::optional<int64_t> expectedSeconds(const std::vector<manifest::StepTime>& history, int64_t step,
                                       std::string_view text);

// The share of a step done after `spent` of its `expected` seconds: spent / expected up to 0.9, and past
// that ever nearer to 1 without reaching it, so that a step that runs over still moves and never ends.
double stepDone(long long spent, int64_t expected);

// The bar and the time left at `now`. The current step's share of the bar is [(step-1)/steps,
// step/steps) (the whole bar before the counter is known); a timed step fills its share by stepDone,
// never into the next one. The time left is the current step's expected rest plus every later step's
// time (up to the current count, or the history's while it is not known); -1 when one of them has none.
Estimate estimate(const std::vector<manifest::StepTime>& history, const StepNow& now);

// "about N min left", N rounded up, at least 1.
std::string minutesLeft(long long seconds);

// A download's speed, averaged over the samples of the last `window`: add a sample (the bytes received
// so far at t) as they come, ask the speed at any time.
class SpeedMeter {
 public:
  explicit SpeedMeter(sys::Steady::duration window = std::chrono::seconds(5)) : window_(window) {}
  void add(sys::Steady::time_point t, int64_t received);
  // Bytes a second over the samples within the window before now (the newest sample always counts);
  // 0 while fewer than two samples a distinct time apart are known.
  double bytesPerSecond(sys::Steady::time_point now) const;
  void clear() { samples_.clear(); }

 private:
  sys::Steady::duration window_;
  std::deque<std::pair<sys::Steady::time_point, int64_t>> samples_;
};

// The work page's download line: "Downloading <repo>: 45 of 120 MB, 8.2 MB/s, about 1 min left", or
// "Downloading <repo>: 45 MB, 8.2 MB/s" when the length is not known (total <= 0); no speed while it is
// 0, and no time left without both.
std::string downloadLine(std::string_view repo, int64_t received, int64_t total, double bytesPerSecond);

}  // namespace kiln::app

// The two clocks the program reads: a steady one for how long something took, and the wall clock for
// what a person reads as a date. Elapsed times never come from the wall clock, so setting the system's
// time (or a daylight-saving jump) during a long build moves no duration. Tests give their own clock.
#pragma once

#include <chrono>

namespace kiln::sys {

using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Steady::time_point steady() const { return Steady::now(); }
  virtual Wall::time_point wall() const { return Wall::now(); }
  // The system's clocks; lives for the whole process.
  static const Clock& system();
};

// Whole seconds from `from` to `to`, never negative.
long long secondsBetween(Steady::time_point from, Steady::time_point to);

}  // namespace kiln::sys

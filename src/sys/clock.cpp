/*
 * Provides one shared system clock and whole-second differences: 1.9 seconds count as 1, a
 * backward span as 0.
 */
#include "sys/clock.h"

namespace kiln::sys {

const Clock& Clock::system() {
  static const Clock c;
  return c;
}

long long secondsBetween(Steady::time_point from, Steady::time_point to) {
  if (to <= from) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

}  // namespace kiln::sys

// The search that fitting and wrapping text share (not part of the drawing interface).
#pragma once

#include <cstddef>

namespace kiln::ui {

// The largest n in [lo, hi] for which fits(n) holds, given that it holds for lo and, as n grows, stops
// holding for good once it fails; found by doubling a step from lo, then halving the last interval,
// so that the candidates measured stay near the answer's size rather than hi's.
template <class Fits>
size_t largestFitting(size_t lo, size_t hi, Fits fits) {
  size_t good = lo, step = 1;
  size_t bad = hi + 1;
  while (good + step < bad) {
    if (fits(good + step)) {
      good += step;
      step *= 2;
    } else {
      bad = good + step;
      break;
    }
  }
  while (good + 1 < bad) {
    size_t mid = good + (bad - good) / 2;
    if (fits(mid)) {
      good = mid;
    } else {
      bad = mid;
    }
  }
  return good;
}

}  // namespace kiln::ui

/*
 * Limits a scale factor; infinity gives 1, not 2.25.
 */
#include <cmath>

#include "sys/text_scale.h"

namespace kiln::sys {

double textScaleWithin(double v) {
  if (!std::isfinite(v) || v < 1) return 1;
  return v > 2.25 ? 2.25 : v;
}

}  // namespace kiln::sys

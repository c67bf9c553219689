// The window's scale with the system's text size.
#include <algorithm>

#include "platform/window.h"

namespace kiln::platform {

double scaleWithText(double display, double text, double usableWidth, double usableHeight) {
  double k = display * text;
  double fits = std::min(usableWidth / designWidth, usableHeight / designHeight);
  return std::max(display, std::min(k, fits));
}

}  // namespace kiln::platform

/*
 * Works only on the values and text it is given and asks the window system nothing, so tests can
 * pass in any monitor.
 */
#include "platform/window_scale.h"

#include <algorithm>
#include <cstdlib>

namespace kiln::platform {

double windowScale(double display, double text, Box work, int frameW, int frameH) {
  double wanted = display * text;
  if (work.w <= 0 || work.h <= 0) return wanted;
  double fits = std::min(double(work.w - frameW) / designWidth, double(work.h - frameH) / designHeight);
  // With wanted 2, a 1600 by 952 area and a 20 by 52 frame, fits is min(1.756, 1.552), so the
  // result is 1.552.
  return std::max(std::min(wanted, 1.0), std::min(wanted, fits));
}

std::pair<int, int> placeInside(Box outer, Box work) {
  // The max comes last so that the area's left edge wins when the box is too wide.
  int x = std::max(work.x, std::min(outer.x, work.x + work.w - outer.w));
  int y = std::max(work.y, std::min(outer.y, work.y + work.h - outer.h));
  return {x, y};
}

double scaleFromResources(const std::string& resources) {
  size_t at = 0;
  while ((at = resources.find("Xft.dpi:", at)) != std::string::npos) {
    if (at == 0 || resources[at - 1] == '\n') {
      double dpi = std::atof(resources.c_str() + at + 8);
      if (dpi > 0) return dpi / 96.0;
      return 1;
    }
    at += 8;
  }
  return 1;
}

}  // namespace kiln::platform

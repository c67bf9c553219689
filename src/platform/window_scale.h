// The window's scale and place on its monitor: pure rules over what the system reports, in the
// monitor's device pixels.
#pragma once

#include <string>
#include <utility>

namespace kiln::platform {

inline constexpr int designWidth = 900, designHeight = 580;

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// The scale the frame is laid out at: the monitor's own (display) times the system's text size, unless
// the window, 900 by 580 times that with the frame the system draws around it (frameW by frameH more),
// would not fit the monitor's work area; then the largest scale at which it fits. Never below 1 (or
// display times text where that is smaller), where the window is as small as it gets. A work area of no
// size (the system did not say) fits anything.
double windowScale(double display, double text, Box work, int frameW, int frameH);

// The top left corner that puts a window whose outer box (its frame included) is `outer` inside `work`:
// moved in as far as it lies outside; one larger than the area keeps its top left in the area's, where
// the title bar is.
std::pair<int, int> placeInside(Box outer, Box work);

// The scale factor an X11 resource database text gives: Xft.dpi / 96, or 1 when it has none.
double scaleFromResources(const std::string& resources);

}  // namespace kiln::platform

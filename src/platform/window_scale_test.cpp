#include <gtest/gtest.h>

#include "platform/window_scale.h"

namespace kiln::platform {
namespace {

// The monitor's scale times the text size while the window, its frame included, fits the work area; the
// largest scale that fits where it does not, below the monitor's own if need be, but not below 1.
TEST(WindowScale, TheScaleAtWhichTheWindowFitsTheWorkArea) {
  struct {
    const char* what;
    double display, text;
    Box work;
    int frameW, frameH;
    double k;
  } cases[] = {
      {"plain", 1, 1, {0, 0, 1920, 1040}, 0, 0, 1},
      {"text on top", 1, 1.5, {0, 0, 1920, 1040}, 0, 0, 1.5},
      {"text on a scale of 2", 2, 1.5, {0, 0, 3840, 2080}, 0, 0, 3},
      {"the height decides", 1, 2.25, {0, 0, 1920, 1040}, 0, 0, 1040.0 / 580},
      {"144 dpi on 1600x1000 fits", 1.5, 1, {0, 0, 1600, 1000}, 16, 39, 1.5},
      {"192 dpi on 1600x1000, taskbar and frame", 2, 1, {0, 0, 1600, 952}, 20, 52, 900.0 / 580},
      {"the title bar counts", 1.5, 1, {0, 0, 1600, 1000}, 0, 140, 860.0 / 580},
      {"a second monitor's offset does not", 1.5, 1, {1920, -200, 1600, 1000}, 0, 0, 1.5},
      {"a screen smaller than 900x580", 1, 1, {0, 0, 800, 560}, 0, 0, 1},
      {"a text size on a small screen", 1, 2, {0, 0, 800, 560}, 0, 0, 1},
      {"below 1 where the system says so", 0.75, 1, {0, 0, 1920, 1040}, 0, 0, 0.75},
      {"no work area known", 2, 1.25, {0, 0, 0, 0}, 20, 52, 2.5},
  };
  for (auto c : cases)
    EXPECT_DOUBLE_EQ(windowScale(c.display, c.text, c.work, c.frameW, c.frameH), c.k) << c.what;
}

// A window partly outside the work area is moved in; one larger than it keeps its top left corner (the
// title bar) in the area's; monitors left of and above the primary have negative coordinates.
TEST(WindowScale, TheWindowMovedIntoTheWorkArea) {
  struct {
    const char* what;
    Box outer, work;
    int x, y;
  } cases[] = {
      {"inside", {100, 80, 1366, 909}, {0, 0, 1600, 1000}, 100, 80},
      {"past the right and the bottom", {350, 210, 1366, 909}, {0, 0, 1600, 1000}, 234, 91},
      {"larger than the area", {-100, -90, 1820, 1212}, {0, 0, 1600, 1000}, 0, 0},
      {"under a taskbar at the top", {300, 10, 900, 600}, {0, 48, 1600, 952}, 300, 48},
      {"over the edge of a monitor on the right", {1800, 100, 900, 600}, {1920, 0, 1600, 1000}, 1920, 100},
      {"on a monitor left of the primary", {-100, 900, 500, 300}, {-1600, 0, 1600, 1000}, -500, 700},
  };
  for (auto c : cases) EXPECT_EQ(placeInside(c.outer, c.work), std::make_pair(c.x, c.y)) << c.what;
}

}  // namespace
}  // namespace kiln::platform

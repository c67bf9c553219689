#include <gtest/gtest.h>

#include "platform/window.h"

namespace kiln::platform {
namespace {

// The text size multiplies the display's scale while the window fits the usable area, and never takes
// the window below the display's own scale.
TEST(WindowScale, TextSizeOnTopOfTheDisplayScaleAsFarAsTheWindowFits) {
  struct {
    double display, text, usableW, usableH, k;
  } cases[] = {
      {1, 1, 1920, 1040, 1},       {1, 1.5, 1920, 1040, 1.5},   {2, 1.5, 3840, 2080, 3},
      {1, 2.25, 1920, 1040, 1040.0 / 580},  // the height decides
      {1.5, 2, 1280, 720, 1.5},             // a small screen keeps the display's scale
  };
  for (auto c : cases)
    EXPECT_DOUBLE_EQ(scaleWithText(c.display, c.text, c.usableW, c.usableH), c.k)
        << c.display << " x " << c.text << " on " << c.usableW << "x" << c.usableH;
}

}  // namespace
}  // namespace kiln::platform

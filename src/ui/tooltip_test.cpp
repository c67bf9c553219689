/*
 * The layout is checked as numbers and the drawing as pixels. One table of anchors and windows
 * runs at three scales and reaches each outcome of the placement: below the anchor, above it, or
 * over it. Further layouts check centring and the cut of a text that is too long, and the last
 * test paints a panel on an image surface and probes chosen points.
 */
#include "ui/tooltip.h"

#include <gtest/gtest.h>

#include "ui/test_fonts.h"
#include "ui/test_surface.h"

namespace kiln::ui {
namespace {

using testing::Surface;

// Shared edges count as inside, so a box exactly on the margin passes.
bool inside(Rect in, Rect out) {
  return out.minX <= in.minX && in.maxX <= out.maxX && out.minY <= in.minY && in.maxY <= out.maxY;
}
// Strict comparisons: boxes that only touch along an edge do not overlap.
bool overlaps(Rect a, Rect b) {
  return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

struct Tooltips : ::testing::Test {
  // Surface takes a plain pointer to these fonts, so the fixture holds them for the whole test.
  std::shared_ptr<Fonts> fonts = testing::loadFonts();
};

TEST_F(Tooltips, StayInsideTheWindowBesideTheirAnchor) {
  const Rect window{0, 0, 900, 580};
  std::string title(116, 'x');
  // Spaces at 7, 15, up to 111 leave fourteen words of seven letters and a last one of four, so
  // the title can wrap.
  for (size_t i = 7; i < title.size(); i += 8) title[i] = ' ';
  enum Side { below, above, over };
  struct Case {
    const char* name;
    std::string_view text;
    Rect anchor, window;
    Side side;
  } cases[] = {
      {"a title in the middle", "The Extraordinary Voyage", {200, 100, 500, 130}, window, below},
      {"a button in the bottom row", "Play The Extraordinary Voyage", {36, 518, 456, 558}, window, above},
      {"a long title at the right edge", title, {840, 40, 900, 70}, window, below},
      {"at the left edge, low", title, {0, 540, 20, 560}, window, above},
      {"a window too short for either side", title, {10, 40, 290, 80}, {0, 0, 300, 120}, over},
      {"a window too narrow for the box",
       "A long name that must wrap",
       {0, 200, 100, 230},
       {0, 0, 120, 580},
       below},
  };
  // Text is measured at the frame's scale, so line widths may differ slightly between scales,
  // while the rules for the box stay the same in logical pixels.
  for (double k : {1.0, 1.5, 2.0}) {
    Surface s(k, fonts.get());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " k " + std::to_string(k));
      TooltipLayout t = tooltipLayout(s.f, c.text, c.anchor, c.window);
      Rect inner{c.window.minX + 4, c.window.minY + 4, c.window.maxX - 4, c.window.maxY - 4};
      EXPECT_TRUE(inside(t.box, inner))
          << t.box.minX << "," << t.box.minY << " " << t.box.maxX << "," << t.box.maxY;
      EXPECT_LE(t.box.maxX - t.box.minX, tooltipMaxWidth);
      if (c.side == below) {
        // Holds only if the box was not shifted vertically; the same goes for the side above.
        EXPECT_EQ(t.box.minY, c.anchor.maxY + 6);
      } else if (c.side == above) {
        EXPECT_EQ(t.box.maxY, c.anchor.minY - 6);
      }
      EXPECT_EQ(overlaps(t.box, c.anchor), c.side == over);
      // Every line inside the panel, and the last line's box too.
      ASSERT_FALSE(t.lines.empty());
      for (const std::string& line : t.lines)
        EXPECT_LE(t.textX + width(s.f, line, tooltipSize, tooltipKind), t.box.maxX);
      EXPECT_GE(t.textX, t.box.minX);
      EXPECT_LE(t.textY + double(t.lines.size() - 1) * t.lineStep + 1.25 * tooltipSize, t.box.maxY);
    }
  }
  // Short text: one line, centred on its anchor.
  Surface s(1, fonts.get());
  TooltipLayout t = tooltipLayout(s.f, "The Extraordinary Voyage", {200, 100, 500, 130}, window);
  EXPECT_EQ(t.lines, std::vector<std::string>{"The Extraordinary Voyage"});
  // Halving in whole pixels can move the centre by half a pixel: a width of 181 gives x = 519 / 2
  // = 259 and a centre of 349.5.
  EXPECT_NEAR((t.box.minX + t.box.maxX) / 2.0, 350, 1);
  // A text taller than the window: as many lines as it holds, the last ending in "…".
  t = tooltipLayout(s.f, title + " " + title + " " + title, {10, 40, 290, 80}, {0, 0, 300, 120});
  // The ellipsis is three bytes in UTF-8, hence the last three bytes of the line.
  EXPECT_EQ(t.lines.back().substr(t.lines.back().size() - 3), "\u2026");
}

TEST_F(Tooltips, DrawsAPanelWithItsEdgeAndText) {
  Surface s(2, fonts.get());
  TooltipLayout t = tooltipLayout(s.f, "Pocket Nebula", {100, 100, 200, 130}, {0, 0, 900, 580});
  drawTooltip(s.f, t);
  Rect b = t.box;
  // Three pixels up from the bottom lies within the padding of 6, below the text.
  EXPECT_EQ(s.at(b.minX + 10, b.maxY - 3), panel);
  // At scale 2 the quarter pixel still falls in the first device row of the edge, and 20 pixels
  // along is clear of the rounded corner.
  EXPECT_EQ(s.at(b.minX + 20, b.minY + 0.25), outline);
  EXPECT_EQ(s.at(b.minX - 1, b.minY + 10), bg);  // nothing outside the box
  EXPECT_EQ(s.at(b.maxX + 0.5, b.minY + 10), bg);
  EXPECT_FALSE(s.all(t.textX, t.textY, b.maxX - 10, t.textY + 16, panel));  // the text
}

}  // namespace
}  // namespace kiln::ui

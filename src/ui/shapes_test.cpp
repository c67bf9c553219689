/*
 * Tests the palette, the shapes, button rectangles, font loading errors and the UTF-8 helpers. The
 * shape tests draw on a small Surface, then probe pixels in logical coordinates, mostly at scales
 * 1 and 2, so one set of numbers serves both. Probes for an exact colour keep away from
 * anti-aliased edges, where the value is a blend. The other tests compare returned values and need
 * no surface.
 */
#include <gtest/gtest.h>

#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/test_surface.h"
#include "ui/utf8.h"

namespace kiln::ui {
namespace {

using testing::Surface;

TEST(Palette, RgbAndLighten) {
  EXPECT_EQ(rgb(0xd0342c), (Color{208, 52, 44, 255}));
  EXPECT_EQ(rgb(0xff10131a), bg);  // the top byte is ignored
  // The first channel clamps, 240 + 24 = 264 to 255, and alpha comes out as 255 whatever went in.
  EXPECT_EQ(lighten(Color{240, 10, 0, 0}, 24), (Color{255, 34, 24, 255}));
  EXPECT_EQ(lighten(Color{20, 200, 5, 7}, -10), (Color{10, 190, 0, 255}));
}

TEST(Shapes, RoundNeverLeavesItsRectangle) {
  for (double k : {1.0, 2.0}) {
    Surface s(k);
    s.fill(Color{0, 0, 0, 255});
    // A radius far larger than half the height: a pill of 100 by 20.
    round(s.f, 10, 10, 100, 20, 50, white);
    // A strip narrower than twice the radius: circles of half its width.
    round(s.f, 200, 10, 6, 14, 7, white);
    const Color black{0, 0, 0, 255};
    // The six areas surround both shapes: the pill takes x 10 to 110 and y 10 to 30, the strip x
    // 200 to 206 and y 10 to 24.
    EXPECT_TRUE(s.all(0, 0, 300, 10, black)) << k;
    EXPECT_TRUE(s.all(0, 30, 300, 60, black)) << k;
    EXPECT_TRUE(s.all(0, 0, 10, 60, black)) << k;
    EXPECT_TRUE(s.all(110, 0, 200, 60, black)) << k;
    EXPECT_TRUE(s.all(206, 0, 300, 60, black)) << k;
    EXPECT_TRUE(s.all(200, 24, 206, 60, black)) << k;
    // Inside, and the rounded ends.
    EXPECT_EQ(s.at(60, 20), white);
    EXPECT_EQ(s.at(203, 17), white);
    // The pill's corners lie outside its end circles, which have radius 10.
    EXPECT_NE(s.at(10, 10), white);
    EXPECT_NE(s.at(109.6, 29.6), white);
  }
}

TEST(Shapes, NothingIsSnappedToWholePixels) {
  Surface s(1);
  s.fill(Color{0, 0, 0, 255});
  rect(s.f, 10.5, 10, 2, 2, white);  // covers half of pixel 10, all of 11, half of 12
  EXPECT_EQ(s.at(11, 10), white);
  Color half = s.at(10, 10);
  // Half coverage of white over black gives about 128; the range leaves room for the rasteriser's
  // rounding.
  EXPECT_GT(half.r, 100);
  EXPECT_LT(half.r, 155);
  EXPECT_EQ(s.at(12, 10), half);
  EXPECT_EQ(s.at(13, 10), (Color{0, 0, 0, 255}));
}

TEST(Shapes, DotHasRadiusFive) {
  for (double k : {1.0, 2.0}) {
    Surface s(k);
    dot(s.f, 50, 50, good);
    // Probes up to 3.5 from the centre must be solid and those 6 or more away untouched, which
    // leaves out the blended rim at 5.
    EXPECT_EQ(s.at(50, 50), good);
    EXPECT_EQ(s.at(53.2, 50), good);
    EXPECT_EQ(s.at(50, 46.5), good);
    EXPECT_EQ(s.at(56, 50), bg);
    EXPECT_EQ(s.at(50, 43.5), bg);
    // The distance is 4.5 * sqrt(2), about 6.4.
    EXPECT_EQ(s.at(54.5, 54.5), bg);  // outside the circle, inside its square
  }
}

TEST(Shapes, SegmentHasFlatEndsAndItsWidth) {
  for (double k : {1.0, 2.0}) {
    Surface s(k);
    s.fill(Color{0, 0, 0, 255});
    segment(s.f, 10, 20, 40, 20, 2.5, white);  // y 18.75 to 21.25
    EXPECT_EQ(s.at(25, 19.2), white);
    EXPECT_EQ(s.at(25, 20.6), white);
    EXPECT_EQ(s.at(25, 22), (Color{0, 0, 0, 255}));
    EXPECT_EQ(s.at(25, 17.5), (Color{0, 0, 0, 255}));
    EXPECT_EQ(s.at(41, 20), (Color{0, 0, 0, 255}));  // a round or square cap would reach here
    EXPECT_EQ(s.at(8.9, 20), (Color{0, 0, 0, 255}));
  }
}

// In the last case the negative width puts the far edge at 100.9 - 50.5 = 50.4, so it becomes minX
// 50 and the starting edge becomes maxX 100.
TEST(Buttons, TargetRectangleIsMadeWholeTowardsZeroAndOrdered) {
  struct Case {
    double x, y, w, h;
    Rect want;
  } cases[] = {
      {537.6, 10.2, 100, 30, {537, 10, 637, 40}},
      {36, 518, 160, 40, {36, 518, 196, 558}},
      {100.9, 50.9, -50.5, -10, {50, 40, 100, 50}},
  };
  for (const Case& c : cases) {
    Rect r = targetRect(c.x, c.y, c.w, c.h);
    EXPECT_EQ(r.minX, c.want.minX);
    EXPECT_EQ(r.minY, c.want.minY);
    EXPECT_EQ(r.maxX, c.want.maxX);
    EXPECT_EQ(r.maxY, c.want.maxY);
  }
}

TEST(Fonts, AFontThatDoesNotParseNamesItsFace) {
  // Loading stops at the first font that fails, so the empty bold and monospaced data are not
  // reached.
  auto regular = Fonts::load("not a font", "", "");
  ASSERT_FALSE(regular.ok());
  EXPECT_NE(regular.error().text().find("the regular font does not parse: "), std::string::npos)
      << regular.error().text();
  // Tells a parse failure from the refusal of a font that is not scalable, whose message begins
  // the same way.
  EXPECT_NE(regular.error().text().find("FreeType error"), std::string::npos);
}

TEST(Utf8, CodePointsAndWhiteSpace) {
  // The characters take 1, 2, 3 and 4 bytes.
  EXPECT_EQ(codePoints("aé€😀").size(), 4u);
  // The literal is split because the b would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(codePoints("a\xff"
                       "b"),
            (std::vector<char32_t>{U'a', U'\uFFFD', U'b'}));
  auto cps = codePoints("ünï");
  // The range counts code points, not bytes, and leaves out its end.
  EXPECT_EQ(encode(cps, 1, 3), "nï");
  EXPECT_EQ(words(" a\u00a0b\tc\r\n\u3000d  "), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(words("x\u200by"), (std::vector<std::string>{"x\u200by"}));  // zero width space is no space
  EXPECT_EQ(trimSpace("\u2028 Iron Tide \t"), "Iron Tide");
  EXPECT_EQ(trimSpace(" \n "), "");
}

// Bounds are byte offsets that include 0 and the end, so an empty string has the single bound 0.
// Each flag is two code points of 4 bytes, giving 8 and 16; the joined emoji is 4 + 3 + 4 = 11
// bytes.
TEST(Utf8, GraphemeBounds) {
  struct Case {
    std::string_view s;
    std::vector<size_t> want;
  } cases[] = {
      {"", {0}},
      {"ab", {0, 1, 2}},
      {"e\u0301x", {0, 3, 4}},                                   // a combining accent stays
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {0, 8, 16}},  // two flags
      {"\U0001F469\u200D\U0001F467!", {0, 11, 12}},              // a joined emoji
      {"a\xff\xe2\x82", {0, 1, 2, 3, 4}},                        // invalid bytes, one each
      {"\r\n", {0, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(graphemeBounds(c.s), c.want) << c.s;
}

}  // namespace
}  // namespace kiln::ui

#include "ui/contrast.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "ui/controls.h"
#include "ui/test_surface.h"

namespace kiln::ui {
namespace {

// The ratios measured on the screens before the label and outline colours were chosen by contrast.
TEST(Contrast, MatchesTheWcagFigures) {
  const Color black{0, 0, 0, 255};
  struct Case {
    Color a, b;
    double want;
  } cases[] = {
      {white, black, 21},
      {black, white, 21},
      {ink, ink, 1},
      {white, rgb(0xd9531e), 4.03},               // the shipped accent
      {white, lighten(rgb(0xd9531e), 24), 3.05},  // and its hover face
      {edge, panel, 1.27},                        // the unticked box on its card
      {edge, lighten(panel, 12), 1.09},           // and on the card under the pointer
      {panel, bg, 1.13},                          // the empty bar
      {rgb(0x767676), white, 4.54},               // the grey known to just pass 4.5:1
  };
  for (const Case& c : cases) EXPECT_NEAR(contrast(c.a, c.b), c.want, 0.005) << c.want;
  EXPECT_DOUBLE_EQ(luminance(white), 1);
  EXPECT_DOUBLE_EQ(luminance(black), 0);
}

void expectReadable(Color accent, const char* name) {
  AccentLook look = accentLook(accent);
  EXPECT_EQ(look.face, accent) << name;
  EXPECT_NE(look.hover, look.face) << name;
  EXPECT_GE(contrast(look.label, look.face), textContrast) << name;
  EXPECT_GE(contrast(look.label, look.hover), textContrast) << name;
}

TEST(Contrast, AccentLabelsReadOnTheFaceAndTheHoverFace) {
  struct Case {
    const char* name;
    Color accent;
    Color label;
    Color hover;
  } cases[] = {
      {"shipped", rgb(0xd9531e), nearBlack, lighten(rgb(0xd9531e), 24)},
      {"default", defaultAccent, white, lighten(defaultAccent, -24)},  // neither reads on +24: darkened
      {"yellow", rgb(0xffd700), nearBlack, lighten(rgb(0xffd700), 24)},
      {"light blue", rgb(0x87ceeb), nearBlack, lighten(rgb(0x87ceeb), 24)},
      {"dark red", rgb(0x8b0000), white, lighten(rgb(0x8b0000), 24)},
      {"white", white, nearBlack, rgb(0xe7e7e7)},  // lightening shows nothing
      {"black", rgb(0x000000), white, rgb(0x181818)},
  };
  for (const Case& c : cases) {
    AccentLook look = accentLook(c.accent);
    EXPECT_EQ(look.label, c.label) << c.name;
    EXPECT_EQ(look.hover, c.hover) << c.name;
    expectReadable(c.accent, c.name);
    std::printf("%-10s label %s: %.2f:1, hover %.2f:1\n", c.name, look.label == white ? "white" : "dark ",
                contrast(look.label, look.face), contrast(look.label, look.hover));
  }
  // Every accent, in steps of 15 per channel and every grey.
  for (int r = 0; r <= 255; r += 15)
    for (int g = 0; g <= 255; g += 15)
      for (int b = 0; b <= 255; b += 15)
        expectReadable(Color{uint8_t(r), uint8_t(g), uint8_t(b), 255}, "grid");
  for (int v = 0; v <= 255; v++) expectReadable(Color{uint8_t(v), uint8_t(v), uint8_t(v), 255}, "grey");
}

TEST(Contrast, ControlPartsStandOutFromWhatSurroundsThem) {
  for (Color around : {bg, panel, lighten(panel, 12)}) EXPECT_GE(contrast(outline, around), partContrast);
  // The bar's filled part against its track, for accents dark and light.
  for (Color accent : {rgb(0xd9531e), rgb(0x8b0000), rgb(0x000000), rgb(0x1a1f2b), rgb(0xffd700), white}) {
    Color fill = progressFill(accent);
    EXPECT_GE(contrast(fill, panel), partContrast) << int(accent.r) << "," << int(accent.g);
  }
  EXPECT_EQ(progressFill(rgb(0xd9531e)), rgb(0xd9531e));  // the shipped accent already reads
}

TEST(Contrast, WithContrastMovesTheColourAsLittleAsNeeded) {
  struct Case {
    Color c;
    std::initializer_list<Color> against;
    double ratio;
  } cases[] = {
      {edge, {panel, lighten(panel, 12), bg}, 3},
      {rgb(0x8b0000), {panel}, 3},
      {rgb(0xeeeeee), {white}, 4.5},  // darkened
      {panel, {panel}, 1},            // already enough: unchanged
  };
  for (const Case& c : cases) {
    Color got = withContrast(c.c, c.against, c.ratio);
    int d = int(got.r) - int(c.c.r);
    EXPECT_EQ(got, lighten(c.c, d));
    for (Color a : c.against) EXPECT_GE(contrast(got, a), c.ratio);
    if (d != 0) {
      Color closer = lighten(c.c, d > 0 ? d - 1 : d + 1), other = lighten(c.c, -(std::abs(d) - 1));
      bool closerOk = true, otherOk = true;
      for (Color a : c.against)
        closerOk &= contrast(closer, a) >= c.ratio, otherOk &= contrast(other, a) >= c.ratio;
      EXPECT_FALSE(closerOk || otherOk) << d;
    }
  }
  // Nothing reaches 21:1 against grey: the better of white and black.
  EXPECT_EQ(withContrast(rgb(0x808080), {rgb(0x808080)}, 21), (Color{0, 0, 0, 255}));
}

}  // namespace
}  // namespace kiln::ui

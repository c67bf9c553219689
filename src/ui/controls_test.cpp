/*
 * Draws buttons, tick boxes and the progress track on test surfaces and checks the resulting
 * pixels. Expected colours come from accentLook and the palette, so the tests tie what is painted
 * to the contrast rules. Where antialiasing blurs an edge, they search an area for the strongest
 * colour or compare two surfaces instead.
 */
#include "ui/controls.h"

#include <gtest/gtest.h>

#include "ui/button.h"
#include "ui/contrast.h"
#include "ui/test_fonts.h"
#include "ui/test_surface.h"

namespace kiln::ui {
namespace {

using testing::Surface;

// The pixel of the box that differs most from c: on a face, the label's colour where its strokes are solid.
Color farthestFrom(const Surface& s, Color c, double x0, double y0, double x1, double y1, double k) {
  Color best = c;
  // Starting below 0 lets the first pixel replace c even at distance 0; a box of nothing but c
  // still returns c, so a missing label fails the caller's check.
  int most = -1;
  for (int y = int(y0 * k); y < int(y1 * k); y++)
    for (int x = int(x0 * k); x < int(x1 * k); x++) {
      Color p = s.device(x, y);
      int d = std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b);
      if (d > most) most = d, best = p;
    }
  return best;
}

struct Controls : ::testing::Test {
  std::shared_ptr<Fonts> fonts = testing::loadFonts();
};

TEST_F(Controls, PrimaryLabelsTakeTheColourThatReads) {
  for (Color accent : {rgb(0xd9531e), rgb(0xffd700), rgb(0x87ceeb), rgb(0x8b0000), white, rgb(0x000000)}) {
    AccentLook look = accentLook(accent);
    for (bool over : {false, true}) {
      Surface s(2, fonts.get());
      s.f.accent = accent;
      // (50, 60) lies inside the button, which spans 36 to 286 across and 50 to 108 down.
      if (over) s.f.px = 50, s.f.py = 60;
      Drawn d = readableButton(s.f, 36, 50, 250, 58, "Build my kiln", true, true, [] {});
      Color face = over ? look.hover : look.face;
      EXPECT_EQ(d.over, over);
      EXPECT_FALSE(d.shortened);
      EXPECT_EQ(s.at(40, 56), face) << int(accent.r) << " over " << over;
      // The searched box stays inside the face, so the background around the button cannot be
      // taken for the label.
      EXPECT_EQ(farthestFrom(s, face, 60, 60, 260, 100, 2), look.label) << int(accent.r) << " over " << over;
    }
  }
}

TEST_F(Controls, LongLabelsEndInAnEllipsisInsideTheFace) {
  std::string play = "Play " + std::string(110, 'W');
  for (double k : {1.0, 1.5, 2.0}) {
    for (bool on : {true, false}) {
      Surface s(k, fonts.get());
      Drawn d = readableButton(s.f, 36, 196, 420, 58, play, true, on, [] {});
      EXPECT_TRUE(d.shortened);
      EXPECT_EQ(d.r, (Rect{36, 196, 456, 254}));
      EXPECT_EQ(s.hits.size(), on ? 1u : 0u);
      Surface empty(k, fonts.get());
      // The same button without a label: pixels that differ between the two surfaces belong to the
      // label alone. The face runs from 36 to 456, so a 12 px margin ends at 48 and 444, and the
      // checks at 46 and 446 leave 2 px of slack.
      readableButton(empty.f, 36, 196, 420, 58, "", true, on, [] {});
      // The label's advance keeps 12 px from each side (its ink may pass that by a pixel or so).
      EXPECT_EQ(s.differences(empty, 0, 0, 46, 580), 0) << k;
      EXPECT_EQ(s.differences(empty, 446, 0, 900, 580), 0) << k;
      EXPECT_GT(s.differences(empty, 48, 200, 444, 250), 0) << "the label is drawn";
    }
    Surface s(k, fonts.get());
    EXPECT_FALSE(readableButton(s.f, 36, 196, 420, 58, "Play Harbor Siege", true, true, [] {}).shortened);
  }
}

TEST_F(Controls, TickBoxAndTrackHaveTheirOutline) {
  Surface s(2, fonts.get());
  s.fill(panel);
  s.f.accent = rgb(0xffd700);
  checkbox(s.f, 50, 17, 22, false);
  // Halfway down the box, clear of the rounded corners: 0.5 px in is the 2 px band, 3 px in is the
  // face.
  EXPECT_EQ(s.at(50.5, 28), outline);
  EXPECT_EQ(s.at(53, 28), edge);
  checkbox(s.f, 150, 17, 22, true);
  EXPECT_EQ(s.at(151, 28), rgb(0xffd700));
  EXPECT_EQ(farthestFrom(s, rgb(0xffd700), 150, 17, 172, 39, 2), nearBlack);  // the tick reads on yellow

  s.fill(bg);
  progressTrack(s.f, 36, 196, 828, 14);
  // The track covers 196 to 210, so 196.3 falls in its 1.5 px band, and 195.5 and 210.2 just
  // outside.
  EXPECT_EQ(s.at(400, 196.3), outline);
  EXPECT_EQ(s.at(400, 203), panel);
  EXPECT_EQ(s.at(400, 195.5), bg);
  EXPECT_EQ(s.at(400, 210.2), bg);
}

}  // namespace
}  // namespace kiln::ui

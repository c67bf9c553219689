// Tests of the ui library's text and buttons. They live in this test program because it carries the
// embedded fonts.
#include <gtest/gtest.h>

#include "app/embedded.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/contrast.h"
#include "ui/face.h"
#include "ui/test_surface.h"
#include "ui/utf8.h"

namespace kiln::ui {
namespace {

using testing::Surface;

std::shared_ptr<Fonts> loadFonts() {
  auto f = Fonts::load(embedded::fontRegular(), embedded::fontBold(), embedded::fontMono());
  EXPECT_TRUE(f.ok()) << f.error().text();
  return *f;
}

struct Text : ::testing::Test {
  std::shared_ptr<Fonts> fonts = loadFonts();
  Surface s{1, fonts.get()};
};

TEST_F(Text, FacesAreBucketedByQuarterDevicePixels) {
  Fonts& f = *fonts;
  f.face(1.5, 13, regular);
  EXPECT_EQ(Fonts::key(1.5, 13, regular), std::make_pair(78, 0));
  EXPECT_DOUBLE_EQ(f.pixelSize({78, 0}), 19.5);
  f.face(1.5, 13.1, regular);  // 19.65 device pixels: the same bucket
  EXPECT_EQ(f.cachedFaces(), 1u);
  EXPECT_DOUBLE_EQ(f.pixelSize({78, 0}), 19.5);
  f.face(1.5, 13, mono);
  f.face(2, 13, regular);
  EXPECT_EQ(f.cachedFaces(), 3u);
  EXPECT_DOUBLE_EQ(f.pixelSize({104, 0}), 26);
}

TEST_F(Text, AFaceKindOutsideTheThreeStopsTheProgram) {
  EXPECT_DEATH(fonts->face(1, 13, 3), "face kind 3");
  EXPECT_DEATH(fonts->face(1, 13, -1), "face kind -1");
}

TEST_F(Text, WidthIsTheShapedAdvanceOfTheLongestLine) {
  EXPECT_EQ(width(s.f, "", 15, regular), 0);
  double abcd = width(s.f, "abcd", 15, regular);
  EXPECT_GT(abcd, width(s.f, "ab", 15, regular));
  EXPECT_DOUBLE_EQ(width(s.f, "ab\nabcd\na", 15, regular), abcd);
  EXPECT_GT(width(s.f, "abcd", 15, bold), abcd);
  // Logical widths hardly change with the scale.
  Surface twice(2, fonts.get());
  EXPECT_NEAR(width(twice.f, "Recompiled for your computer", 15, regular),
              width(s.f, "Recompiled for your computer", 15, regular), 0.2);
  // Monospaced: every character has the same advance.
  EXPECT_DOUBLE_EQ(width(s.f, "iiii", 13, mono), width(s.f, "WWWW", 13, mono));
}

TEST_F(Text, TheLineBoxTopIsAtThePosition) {
  for (double k : {1.0, 2.0}) {
    Surface c(k, fonts.get(), 200, 100);
    c.fill(Color{0, 0, 0, 255});
    text(c.f, "Hg", 20, 30, 20, bold, white);
    const Color black{0, 0, 0, 255};
    EXPECT_TRUE(c.all(0, 0, 200, 30, black)) << k;  // nothing above the line box
    EXPECT_TRUE(c.all(0, 0, 20, 100, black)) << k;  // nothing left of it
    EXPECT_TRUE(c.all(0, 30 + 1.25 * 20, 200, 100, black)) << k;
    EXPECT_FALSE(c.all(20, 30, 60, 30 + 1.25 * 20, black)) << k;
  }
}

TEST_F(Text, Wrap) {
  struct Case {
    const char* s;
    double w;
    std::vector<std::string> want;
  } cases[] = {
      {"", 500, {""}},
      {"a\n\nb", 500, {"a", "", "b"}},
      {"a\n", 500, {"a", ""}},
      {"   ", 500, {""}},
      {"  one \t two\r\nthree  ", 500, {"one two", "three"}},
      {"alpha beta gamma", 1, {"alpha", "beta", "gamma"}},  // words wider than w stand alone
  };
  for (const Case& c : cases) EXPECT_EQ(wrap(s.f, c.s, 15, regular, c.w), c.want) << c.s;

  // Lines never exceed w unless a word alone does, and the words come back whole and in order.
  std::string note =
      "Your game is copied into the build folder first. The toolchain needs about 3 GB and a "
      "network connection for the first build; later builds reuse it.";
  for (double w : {80.0, 200.0, 828.0}) {
    auto lines = wrap(s.f, note, 15, regular, w);
    std::vector<std::string> got;
    for (const auto& l : lines) {
      auto ws = words(l);
      if (ws.size() > 1) {
        EXPECT_LE(width(s.f, l, 15, regular), w) << l;
      }
      got.insert(got.end(), ws.begin(), ws.end());
    }
    EXPECT_EQ(got, words(note));
    if (w == 828.0) {
      EXPECT_EQ(lines.size(), 2u);
    }
  }
}

// A long text costs what fits, not what it holds: fit and wrap measure candidates near the size of what
// they keep, and the shaped lines kept are bounded in bytes.
TEST_F(Text, LongTextsCostWhatIsShown) {
  std::string line;
  while (line.size() < (1u << 20)) line += "minified(js){return a+b;} ";
  size_t before = fonts->impl()->shapedBytes;
  std::string got = fit(s.f, line, 12, mono, 796);
  EXPECT_LE(width(s.f, got, 12, mono), 796);
  EXPECT_GT(width(s.f, got, 12, mono), 700) << "the cut keeps what fits";
  EXPECT_LT(fonts->impl()->shapedBytes - before, 64u << 10) << "bytes shaped to fit one line";

  before = fonts->impl()->shapedBytes;
  std::vector<std::string> lines = wrap(s.f, line.substr(0, 200000), 15, regular, 828);
  EXPECT_GT(lines.size(), 100u);
  for (size_t i = 0; i < lines.size(); i += 97) EXPECT_LE(width(s.f, lines[i], 15, regular), 828) << i;
  EXPECT_LT(fonts->impl()->shapedBytes - before, 200000u * 24) << "bytes shaped to wrap 200 kB";

  // Lines of 20 kB, each kept, until the bytes held would pass the bound.
  for (int i = 0; i < 40; i++) (void)width(s.f, std::to_string(i) + line.substr(0, 20000), 12, mono);
  Face& face = fonts->face(1, 12, mono);
  EXPECT_LE(face.shapedBytes, size_t(8) << 20);
  size_t held = 0;
  for (const auto& [text, shaped] : face.shaped)
    held += text.size() + shaped.glyphs.size() * sizeof(Shaped::Glyph);
  EXPECT_LE(held, size_t(8) << 20);
}

TEST_F(Text, FitShortensInTheMiddle) {
  EXPECT_EQ(fit(s.f, "abcdefghi", 15, regular, 1), "abcdefghi");  // 9 code points stay
  EXPECT_EQ(fit(s.f, "abcdefghij", 15, regular, 1), "ab \u2026 ij");
  EXPECT_EQ(fit(s.f, "abcdefghij", 15, regular, 1000), "abcdefghij");

  // Just over the limit, the first cut keeps a quarter of the code points at each end.
  std::string path = "/home/player/Games/Harbor Siege/steamapps/x";  // 43 code points
  double w = width(s.f, path, 13, mono) - 1;
  EXPECT_EQ(fit(s.f, path, 13, mono, w), "/home/play \u2026 teamapps/x");

  // Code points, not bytes: each end keeps whole characters.
  std::string wide = "/home/jürgen/Spiele/Hafenbelagerung/Überfahrt/ünïcødé";
  std::string got = fit(s.f, wide, 13, mono, 200);
  EXPECT_LE(width(s.f, got, 13, mono), 200);
  auto all = codePoints(wide), cut = codePoints(got);
  size_t b = (cut.size() - 3) / 2;
  EXPECT_EQ(encode(cut, 0, b), encode(all, 0, b));
  EXPECT_EQ(encode(cut, b, b + 3), " \u2026 ");
  EXPECT_EQ(encode(cut, b + 3, cut.size()), encode(all, all.size() - b, all.size()));
  EXPECT_EQ(got, encode(codePoints(got), 0, cut.size()));  // valid UTF-8 throughout
}

// ---- Buttons -------------------------------------------------------------------------------------------

struct Buttons : ::testing::Test {
  std::shared_ptr<Fonts> fonts = loadFonts();
  int fired = 0;
  void press(Surface& c) {
    ASSERT_EQ(c.hits.size(), 1u);
    c.hits[0].fn();
  }
};

TEST_F(Buttons, LooksAndTargets) {
  struct Case {
    bool primary, on, over;
    Color face;
  } cases[] = {
      {false, true, false, edge},
      {false, true, true, lighten(edge, 24)},
      {true, true, false, accentLook(defaultAccent).face},
      {true, true, true, accentLook(defaultAccent).hover},
      {true, false, false, panel},        {true, false, true, panel},
      {false, false, true, panel},
  };
  for (double k : {1.0, 2.0}) {
    for (const Case& c : cases) {
      Surface sf(k, fonts.get());
      if (c.over) sf.f.px = 100, sf.f.py = 60;
      button(sf.f, 36, 50, 160, 40, "Back", c.primary, c.on, [this] { fired++; });
      EXPECT_EQ(sf.at(40, 56), c.face) << c.primary << c.on << c.over << " k " << k;
      EXPECT_EQ(sf.at(190, 84), c.face);
      EXPECT_EQ(sf.hover, c.on && c.over);
      EXPECT_EQ(sf.hits.size(), c.on ? 1u : 0u);
      if (c.on) {
        int before = fired;
        press(sf);
        EXPECT_EQ(fired, before + 1);
        EXPECT_EQ(sf.hits[0].r.minX, 36);
        EXPECT_EQ(sf.hits[0].r.maxY, 90);
      }
    }
  }
}

TEST_F(Buttons, LabelSizeFollowsTheHeightAndHoverKeepsTheLabel) {
  Surface tall(1, fonts.get());
  button(tall.f, 36, 50, 420, 58, "Play", true, true, [] {});
  EXPECT_GT(fonts->pixelSize(Fonts::key(1, 18, bold)), 0);
  button(tall.f, 36, 150, 250, 42, "Open", false, true, [] {});
  EXPECT_GT(fonts->pixelSize(Fonts::key(1, 15, regular)), 0);
  EXPECT_EQ(fonts->pixelSize(Fonts::key(1, 18, regular)), 0);

  // The label of a hovered button is drawn in the same colour: the brightest pixel of a big label is the
  // label colour, hovered or not (white reads best on the default accent).
  ASSERT_EQ(accentLook(defaultAccent).label, white);
  for (bool primary : {false, true}) {
    Color want = primary ? white : ink;
    for (bool over : {false, true}) {
      Surface c(2, fonts.get());
      if (over) c.f.px = 50, c.f.py = 60;
      button(c.f, 36, 50, 250, 58, "Build my kiln", primary, true, [] {});
      Color brightest{0, 0, 0, 255};
      for (int y = 2 * 60; y < 2 * 100; y++)
        for (int x = 2 * 60; x < 2 * 260; x++) {
          Color p = c.device(x, y);
          if (p.r + p.g + p.b > brightest.r + brightest.g + brightest.b) brightest = p;
        }
      EXPECT_EQ(brightest, want) << primary << over;
    }
  }
}

TEST_F(Buttons, LabelIsCentred) {
  Surface c(1, fonts.get());
  c.fill(Color{0, 0, 0, 255});
  // A disabled button on a face the same colour as the background shows only its label.
  c.fill(panel);
  button(c.f, 100, 100, 300, 40, "Cancel", false, false, [] {});
  double tw = width(c.f, "Cancel", 15, regular);
  double left = 100 + (300 - tw) / 2;
  EXPECT_TRUE(c.all(100, 100, left - 0.5, 140, panel));
  EXPECT_TRUE(c.all(left + tw + 1, 100, 400, 140, panel));
  EXPECT_TRUE(c.all(100, 100, 400, 100 + 10.625, panel));  // top of the line box
  EXPECT_FALSE(c.all(left, 110, left + tw, 130, panel));
}

}  // namespace
}  // namespace kiln::ui

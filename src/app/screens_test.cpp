/*
 * These tests draw the app's pages into off-screen surfaces and compare the pixels with references
 * built from the ui primitives, so that position, size, label and colour are checked together. The
 * usual path is to set the record through testing::scene or Run::edit, call draw(), then inspect
 * the surface and the click targets which that draw registered. Running a target's fn stands for a
 * click, while wheel and key events are queued on the fake window and take effect through Update,
 * with another draw to show the result. Coordinates are logical pixels of the 900 by 580 design,
 * and the AtScale tests repeat at two scales. Two tests need no drawing: one for launcher labels
 * and one for which release page addresses are accepted.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/embedded.h"
#include "app/program_info.h"
#include "app/release_link.h"
#include "app/screens.h"
#include "support/files.h"
#include "ui/button.h"
#include "ui/contrast.h"
#include "ui/controls.h"
#include "ui/fit_text.h"
#include "ui/test_surface.h"
#include "ui/tooltip.h"

namespace kiln::app {
namespace {

using testing::FakeWindow;
using testing::loadFonts;

using ui::testing::Surface;

// SetUp gives this colour to the record and reference() gives it to the comparison frame; if the
// two differed, accented buttons would fail the pixel comparisons although their layout was right.
const ui::Color accent = ui::rgb(0xd9531e);

// The member order matters. The temporary folder comes first because both environment overrides
// take their paths from it, and the overrides and the fonts come before the App, so that it is
// constructed with them in place. The window is declared after the App and so is destroyed before
// it, which is why TearDown detaches it first.
struct Screens : ::testing::Test {
  kiln::testing::TempDir tmp;
  kiln::testing::ScopedEnv home{kiln::testing::kHomeVariable, tmp.path().c_str()};
  kiln::testing::ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  std::shared_ptr<ui::Fonts> fonts = loadFonts();
  App a{fonts};
  FakeWindow screen;
  double k = 1;

  void SetUp() override {
    a.attach(&screen);
    testing::scene(a).manifest.Title = "Zorbo Rodi";
    testing::scene(a).manifest.Repo = "quillon/zorbo-kiln";
    testing::scene(a).manifest.Game.Name = "Zorbo Rodi";
    testing::scene(a).manifest.Game.Files = {"VAVAZAVA.EXE"};
    testing::scene(a).state.Root = tmp / "root";
    testing::scene(a).accent = accent;
  }
  void TearDown() override { a.attach(nullptr); }

  // Draws the record at scale k into a fresh surface.
  std::unique_ptr<Surface> draw() {
    // The scale goes to the record and to the fake window together, so that layout and pointer
    // agree. The draw also renews a.targets(), so hitAt answers for the latest draw, and a changed
    // record needs another draw before its targets are looked up.
    testing::scene(a).scale = screen.k = k;
    auto s = std::make_unique<Surface>(k, fonts.get());
    a.Draw(s->surface);
    return s;
  }
  // A surface at the same scale with only bg, for drawing what a region should show.
  std::unique_ptr<Surface> reference() {
    // The accent has to be set by hand here because this frame does not come from the record;
    // ui::button and the other primitives take their colours from the frame they draw on.
    auto s = std::make_unique<Surface>(k, fonts.get());
    s->f.accent = accent;
    return s;
  }
  // The target registered with this top-left corner, or nullptr.
  const ui::Hit* hitAt(int x, int y) {
    // The comparison is exact and in logical pixels, so the same corner works at both scales. Only
    // the top-left corner is compared, and callers check maxX and maxY where the size matters. The
    // pointer leads into the record's own list, so use it before drawing again.
    for (const ui::Hit& h : a.targets())
      if (h.r.minX == x && h.r.minY == y) return &h;
    return nullptr;
  }
  // How many device pixels of a button's box differ from the button drawn alone.
  int buttonDiff(const Surface& got, double x, double y, double w, double h, const std::string& label,
                 bool primary, bool on, ui::Color under = ui::bg) {
    // Zero means that position, size, label, style and enabled state all match. The whole
    // rectangle is compared, including pixels the button may not fully cover, so `under` has to be
    // the colour beneath it, such as the header band for the update notice.
    auto ref = reference();
    ref->fill(under);
    ui::button(ref->f, x, y, w, h, label, primary, on, [] {});
    return got.differences(*ref, x, y, x + w, y + h);
  }
  // How many device pixels of a text's line box differ from the text drawn alone on the colour under it.
  int textDiff(const Surface& got, const std::string& s, double x, double y, double size, int kind,
               ui::Color c, ui::Color under = ui::bg) {
    // The box compared is the text's width plus 4 and 1.25 times its size in height: 14 pixel text
    // is checked over 17.5 pixels. The extra 4 catches glyphs that run on past the expected end.
    // Other drawing inside that box counts as a difference too.
    auto ref = reference();
    ref->fill(under);
    ui::text(ref->f, s, x, y, size, kind, c);
    return got.differences(*ref, x, y, x + ui::width(ref->f, s, size, kind) + 4, y + 1.25 * size);
  }
  void gameFolder() {
    // The file can be empty, but its name has to match the manifest's Game.Files entry from SetUp.
    // Setting the path alone is not enough: knowGame supplies the result that the background look
    // would otherwise bring, so the next draw shows the game as found without waiting.
    kiln::testing::writeFile(tmp / "game/VAVAZAVA.EXE", "");
    testing::scene(a).state.Game = tmp / "game";
    a.knowGame(a.state().Game, true);  // what the background look finds
    testing::scene(a).found = "Found in your Steam library";
  }
};

// Setting k after the base SetUp is early enough, because draw() and reference() read it on each
// call. Pointer positions are in device pixels, so tests based on this fixture multiply them by k
// themselves.
struct AtScale : Screens, ::testing::WithParamInterface<double> {
  void SetUp() override {
    Screens::SetUp();
    k = GetParam();
  }
};
INSTANTIATE_TEST_SUITE_P(K, AtScale, ::testing::Values(1.0, 2.0));

// ---- Frame ---------------------------------------------------------------------------------------------

TEST_P(AtScale, HeaderBandAccentLineAndBackground) {
  // The probes on both sides of a boundary fix the edges: the band still shows at 90, the accent
  // line at 92 and 95.6, and the background from 96. Widening the line by one pixel would fail the
  // last of these.
  auto s = draw();
  EXPECT_EQ(s->width(), int(900 * k));
  EXPECT_EQ(s->at(450, 5), ui::headerBand);
  EXPECT_EQ(s->at(880, 90), ui::headerBand);
  EXPECT_EQ(s->at(450, 92), accent);
  EXPECT_EQ(s->at(1, 95.6), accent);
  EXPECT_EQ(s->at(450, 96), ui::bg);
  EXPECT_EQ(s->at(10, 300), ui::bg);

  // An empty title shows the default one.
  testing::scene(a).manifest.Title = "quillon kilns";
  auto named = draw();
  testing::scene(a).manifest.Title = "";
  auto fallback = draw();
  EXPECT_EQ(named->differences(*fallback, 0, 0, 900, 96), 0);
  testing::scene(a).manifest.Title = "Zorbo Rodi";
  // This guards the comparison above: if the title were not drawn at all, the named and the
  // fallback header would be equal too, and the zero would prove nothing.
  EXPECT_GT(named->differences(*s, 0, 0, 900, 96), 0);
}

// The notice's right edge stays at 864 while its left edge depends on the label, with 32 pixels
// added to the text's width. Targets hold whole coordinates, so a label 150.4 wide would start at
// 681.6 and be looked up at 681.
TEST_F(Screens, UpdateNoticeGrowsLeftFromTheRightMargin) {
  a.offerRelease("v0.2.0", "https://example.org/releases/v0.2.0");
  auto s = draw();
  double lw = ui::width(s->f, "v0.2.0 is out: download", 15, ui::regular);
  const ui::Hit* h = hitAt(int(864 - (lw + 32)), 50);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->r.maxX, 864);
  EXPECT_EQ(h->r.maxY, 80);
  EXPECT_EQ(buttonDiff(*s, 864 - (lw + 32), 50, lw + 32, 30, "v0.2.0 is out: download", false, true,
                       ui::headerBand),
            0);
}

// Labels from outside (a manifest's title, a release tag) are drawn as one line inside their own box:
// line breaks, ESC and direction overrides become spaces, and a label too long for its box is shortened.
TEST_P(AtScale, HeaderLabelsAreOneLineInTheirBoxes) {
  // Each replaced character becomes one space and none are merged, so CR LF gives two spaces. Of
  // an escape sequence only the ESC itself is replaced, which leaves "[31m" as visible text.
  // Comparing with a draw of the cleaned title avoids repeating the header's layout here.
  struct Case {
    std::string title, shownAs;
  } cases[] = {
      {"Zorbo\nRodi", "Zorbo Rodi"},
      {"Zorbo\r\nRodi\x1b[31m", "Zorbo  Rodi [31m"},
      {"\u202eZorbo Rodi\u2028", " Zorbo Rodi "},
  };
  for (const Case& c : cases) {
    testing::scene(a).manifest.Title = c.shownAs;
    auto want = draw();
    testing::scene(a).manifest.Title = c.title;
    auto got = draw();
    EXPECT_EQ(got->differences(*want, 0, 0, 900, 96), 0) << c.shownAs;
  }

  // 100 kB of title stays left of the version, and of a release tag right of the tagline.
  testing::scene(a).manifest.Title = "Zorbo Rodi";
  auto plain = draw();
  double vw = ui::width(plain->f, version(), 13, ui::mono);
  double taglineEnd = 36 + ui::width(plain->f, "Recompiled for your computer, from your own copy of the game",
                                     15, ui::regular);
  testing::scene(a).manifest.Title = std::string(50000, 'W') + "\n" + std::string(50000, 'W');
  a.offerRelease("v" + std::string(100000, '9'), "https://example.org/releases/v9");
  auto s = draw();
  // The region starts 24 pixels left of the version text, so the shortened title must leave that
  // gap as well as the version itself untouched. The next check does the same for the tagline,
  // with a gap of 16 before the notice.
  EXPECT_EQ(s->differences(*plain, 864 - vw - 24, 0, 900, 48), 0) << "the title ran into the version";
  EXPECT_EQ(s->differences(*plain, 0, 58, taglineEnd + 16, 80), 0) << "the notice ran over the tagline";
  bool found = false;
  // The notice's left edge depends on how its label was shortened, so hitAt cannot find it. It is
  // recognised by its fixed top and bottom instead, and `found` makes the test fail if no target
  // matched and the loop checked nothing.
  for (const ui::Hit& h : a.targets()) {
    if (h.r.minY != 50 || h.r.maxY != 80) continue;
    found = true;
    EXPECT_GE(h.r.minX, taglineEnd + 16);
    EXPECT_EQ(h.r.maxX, 864);
  }
  EXPECT_TRUE(found) << "no update notice";
}

// The button spans 734 to 864 and is found by its corner. The record's allGames flag is on for the
// whole table, so a missing target there comes from the page alone; the last draw turns the flag
// off on a page that showed the button.
TEST_F(Screens, AllGamesShowsExceptOnThePickerAndDuringABuild) {
  testing::scene(a).allGames = true;
  struct Case {
    Page page;
    bool shown;
  } cases[] = {{Page::start, true},  {Page::done, true},  {Page::fail, true},
               {Page::choose, true}, {Page::work, false}, {Page::pick, false}};
  for (const Case& c : cases) {
    testing::scene(a).page = c.page;
    auto s = draw();
    const ui::Hit* h = hitAt(734, 50);
    EXPECT_EQ(h != nullptr, c.shown) << c.page;
    if (h) {
      EXPECT_EQ(h->r.maxX, 864);
      EXPECT_EQ(h->r.maxY, 80);
    }
  }
  testing::scene(a).allGames = false;
  testing::scene(a).page = Page::start;
  draw();
  EXPECT_EQ(hitAt(734, 50), nullptr);
}

// Each page and tone is drawn with the message and again without it. The text is compared with a
// reference, and the difference between the two draws must stay inside the message's row, which
// shows that a message neither moves nor covers its neighbours.
TEST_P(AtScale, MessagesHaveTheirOwnRowInTheColourOfTheirTone) {
  struct Row {
    Page page;
    double y;
  } rows[] = {{Page::start, startMessageTop},
              {Page::choose, messageTop},
              {Page::work, messageTop},
              {Page::fail, messageTop},
              {Page::pick, pickMessageTop}};
  struct Tint {
    Tone tone;
    ui::Color c;
  } tints[] = {
      {Tone::note, ui::ink}, {Tone::done, ui::good}, {Tone::warning, ui::warn}, {Tone::failure, ui::bad}};
  testing::scene(a).manifest.Choices = {{"c0", "Zero", ""}};
  testing::ManualClock still;  // the work page's time line stays the same between the two draws
  testing::seams(a).clock = &still;
  for (const Row& r : rows) {
    for (const Tint& t : tints) {
      SCOPED_TRACE(::testing::Message() << r.page << " tone " << int(t.tone));
      testing::scene(a).page = r.page;
      a.say(t.tone, "Stopped. Build again to carry on: finished steps are kept.");
      auto with = draw();
      EXPECT_EQ(textDiff(*with, a.message(), 36, r.y, 14, ui::regular, t.c), 0);
      a.say(t.tone, "");
      auto without = draw();
      // The message changes its row alone: nothing of the buttons below it, nothing of the page above.
      EXPECT_EQ(with->differences(*without, 0, 0, 900, r.y - 1), 0);
      // Text of size 14 takes 17.5 pixels, so 18.5 leaves one to spare. On the choose page that is
      // 490 + 18.5 = 508.5, just above the Build button at 510; on the start page it is 470.5,
      // above the button at 478.
      EXPECT_EQ(with->differences(*without, 0, r.y + 18.5, 900, 580), 0);
    }
  }

  // Too long for the row: it ends in "…" at the content width, and the pointer over it shows it whole.
  testing::scene(a).page = Page::choose;
  a.say(Tone::warning, std::string(300, 'w'));
  auto s = draw();
  // The limit of 828 is the content width, from 36 to 864. Asking the same fitting function for
  // the expected text keeps the test independent of how many letters the font lets through.
  ui::Fitted shown = ui::fitEnd(s->f, a.message(), 14, ui::regular, 828);
  EXPECT_TRUE(shown.shortened);
  EXPECT_EQ(textDiff(*s, shown.text, 36, messageTop, 14, ui::regular, ui::warn), 0);
  EXPECT_TRUE(s->all(865, messageTop, 900, 580, ui::bg));
  testing::scene(a).scale = screen.k = k;
  // The fake window's pointer is in device pixels, hence the factor k; 5 pixels below the row's
  // top is well inside its 17.5.
  screen.x = 400 * k, screen.y = (messageTop + 5) * k;
  auto hovered = draw();
  // The layout is computed from the message row's own rectangle, so the probes follow the tooltip
  // wherever it is placed. Four pixels in from the corner lies on the panel's fill, and half a
  // pixel in from the left side lies on its outline.
  ui::TooltipLayout tip =
      ui::tooltipLayout(hovered->f, a.message(), ui::targetRect(36, messageTop, 828, 17.5), {0, 0, 900, 580});
  EXPECT_EQ(hovered->at(tip.box.minX + 4, tip.box.minY + 4), ui::panel);
  EXPECT_EQ(hovered->at(tip.box.minX + 0.5, (tip.box.minY + tip.box.maxY) / 2.0), ui::outline);
  EXPECT_GT(hovered->differences(*s, tip.box.minX, tip.box.minY, tip.box.maxX, tip.box.maxY), 0);
  // `still` is local to this test, but the record lives until the fixture is destroyed. Putting
  // the system clock back keeps the record from holding a pointer to a clock that is gone.
  testing::seams(a).clock = &sys::Clock::system();
}

TEST_F(Screens, OnTheDonePageTheMessageStandsBesideTheButtonsItFollows) {
  testing::scene(a).page = Page::done;
  testing::scene(a).launchers = {tmp / "b/Zorbo Rodi (kiln).sh"};
  a.say(Tone::done, "Made 1 shortcut in the applications menu and on the desktop.");
  auto s = draw();
  ui::Wrapped want = ui::wrapAtMost(s->f, a.message(), 14, ui::regular, 250, 6);
  ASSERT_GT(want.lines.size(), 1u);
  for (size_t i = 0; i < want.lines.size(); i++)
    EXPECT_EQ(textDiff(*s, want.lines[i], 614, 360 + 18.0 * double(i), 14, ui::regular, ui::good), 0) << i;
  a.say(Tone::done, "");
  auto without = draw();
  EXPECT_EQ(s->differences(*without, 0, 0, 610, 580), 0);  // nothing on the Play side
}

// The probe at (678, 166) is near the button's corner, away from both the label and the pointer,
// so it reads the plain face colour. Moving the pointer outside the window and drawing again shows
// that neither the lighter face nor the hovering flag outlasts the draw that set it.
TEST_F(Screens, PointerOverAButtonLightensItAndSetsHover) {
  gameFolder();
  screen.x = 700, screen.y = 180;  // over "Choose folder…"
  auto s = draw();
  EXPECT_TRUE(testing::scene(a).hovering);
  EXPECT_EQ(s->at(678, 166), ui::lighten(ui::edge, 24));
  screen.x = screen.y = -100;
  s = draw();
  EXPECT_FALSE(testing::scene(a).hovering);
  EXPECT_EQ(s->at(678, 166), ui::edge);
}

// ---- Start ---------------------------------------------------------------------------------------------

TEST_P(AtScale, StartScreenFoundAndNotFound) {
  // Nothing has been found yet, so the main button is drawn disabled and registers no target: a
  // press there has nothing to run. Once gameFolder() has supplied the result, the same place has
  // to show the accent and offer a target.
  auto missing = draw();
  EXPECT_EQ(missing->at(62, 167), ui::warn);
  EXPECT_EQ(missing->at(40, 124), ui::panel);   // the card
  EXPECT_EQ(missing->at(640, 484), ui::panel);  // the main button, disabled
  EXPECT_EQ(hitAt(634, 478), nullptr);
  EXPECT_EQ(buttonDiff(*missing, 634, 478, 230, 54, "Build my kiln", true, false), 0);
  EXPECT_EQ(textDiff(*missing, "Zorbo Rodi was not found yet", 76, 156, 17, ui::bold, ui::ink, ui::panel), 0);

  gameFolder();
  auto found = draw();
  EXPECT_EQ(found->at(62, 167), ui::good);
  EXPECT_EQ(found->at(640, 484), accent);
  ASSERT_NE(hitAt(634, 478), nullptr);
  EXPECT_EQ(hitAt(634, 478)->r.maxX, 864);
  EXPECT_EQ(buttonDiff(*found, 634, 478, 230, 54, "Build my kiln", true, true), 0);
  EXPECT_NE(hitAt(674, 162), nullptr);  // Choose folder…
  EXPECT_NE(hitAt(674, 288), nullptr);  // Change…
}

// One choice in the manifest is enough to change the main button's label and where it leads.
// Calling the target's fn goes through the same Action path as a press, so the page changes at
// once without window events.
TEST_F(Screens, StartScreenWithChoicesLeadsToTheChooseScreen) {
  gameFolder();
  testing::scene(a).manifest.Choices = {{"a", "Alpha", ""}};
  auto s = draw();
  EXPECT_EQ(buttonDiff(*s, 634, 478, 230, 54, "Choose what to build", true, true), 0);
  hitAt(634, 478)->fn();
  EXPECT_EQ(a.page(), Page::choose);
}

TEST_F(Screens, NoteLinesAreWrappedAtTheContentWidth) {
  // The manifest has just the "default" entry, so the same text is expected on whichever system
  // the test runs. Without a note the area down to 470 must be plain background, which also shows
  // that nothing else is drawn there.
  testing::scene(a).manifest.Note = {{"default", "Fallback note for every system."}};
  auto s = draw();
  EXPECT_EQ(textDiff(*s, "Fallback note for every system.", 36, 376, 15, ui::regular, ui::dim), 0);
  testing::scene(a).manifest.Note = {};
  s = draw();
  EXPECT_TRUE(s->all(36, 370, 864, 470, ui::bg));
}

// ---- Choose --------------------------------------------------------------------------------------------

struct Choose : AtScale {
  void SetUp() override {
    AtScale::SetUp();
    gameFolder();
    for (int i = 0; i < 12; i++) {
      testing::scene(a).manifest.Choices.push_back(
          {"c" + std::to_string(i), "Choice " + std::to_string(i), i % 2 ? "" : "note"});
    }
    testing::scene(a).page = Page::choose;
  }
};
// GoogleTest does not hand a base fixture's parameters down to a derived one, so this fixture
// needs an instantiation of its own for its tests to run.
INSTANTIATE_TEST_SUITE_P(K, Choose, ::testing::Values(1.0, 2.0));

// The first twelve targets are expected to be the cards in manifest order. Card 5, for example, is
// in column 2 and row 1, so it starts at x = 36 + 2 * 277 = 590 and y = 180 + 64 = 244. The steps
// of 277 and 64 leave gaps of 11 and 8 between cards of 266 by 56.
TEST_P(Choose, CardsTicksAndTargets) {
  testing::scene(a).state.Picked = std::vector<std::string>{"c0", "c4", "gone"};
  auto s = draw();
  ASSERT_GE(a.targets().size(), 12u);
  for (size_t i = 0; i < 12; i++) {
    double x = 36 + double(i % 3) * 277, y = 180 + double(i / 3) * 64;
    const ui::Rect& r = a.targets()[i].r;
    EXPECT_EQ(r.minX, int(x));
    EXPECT_EQ(r.minY, int(y));
    EXPECT_EQ(r.maxX, int(x + 266));
    EXPECT_EQ(r.maxY, int(y + 56));
    EXPECT_EQ(s->at(x + 4, y + 28), ui::panel) << i;
    double bx = x + 14, by = y + 17;
    bool ticked = i == 0 || i == 4;
    // The tick box uses the colours which accentLook derives from the accent, so the expected
    // values are taken from there. The first probe lies on the box's face, clear of the tick's
    // stroke, and therefore tells ticked from unticked by fill alone.
    ui::AccentLook look = ui::accentLook(accent);
    EXPECT_EQ(s->at(bx + 18, by + 18), ticked ? look.face : ui::edge) << i;
    if (ticked) {
      EXPECT_EQ(s->at(bx + 13.5, by + 11), look.label) << i;  // on the tick's long stroke
    } else {
      EXPECT_EQ(s->at(bx + 1, by + 11), ui::outline) << i;  // the unticked box's outline
    }
  }
  EXPECT_EQ(a.targets()[2].r.minX, 590);
  EXPECT_EQ(a.targets()[3].r.minY, 244);

  // "gone" names no choice: two are counted.
  EXPECT_EQ(buttonDiff(*s, 664, 510, 200, 54, "Build 2", true, true), 0);
  EXPECT_NE(hitAt(664, 510), nullptr);
}

TEST_P(Choose, HoveringACardLightensItAndAClickToggles) {
  // The card starts at (313, 180), so this point is inside it; at scale 2 the pointer is at device
  // pixel (826, 400). The probe at (317, 208) is in the card's left margin, where neither the tick
  // box nor the text is drawn.
  screen.x = (313 + 100) * k, screen.y = (180 + 20) * k;  // card 1
  auto s = draw();
  EXPECT_TRUE(testing::scene(a).hovering);
  EXPECT_EQ(s->at(317, 208), ui::lighten(ui::panel, 12));
  EXPECT_EQ(s->at(40, 208), ui::panel);
  a.targets()[1].fn();
  EXPECT_EQ(a.state().Picked, (std::vector<std::string>{"c1"}));
}

// The test follows the pair of states behind one button: with nothing picked it offers "Select
// all" and Build has no target, and with every choice picked it offers "Select none". Selecting
// all keeps the manifest's order, as the first and last ids show.
TEST_P(Choose, SelectAllThenSelectNone) {
  auto s = draw();
  EXPECT_EQ(buttonDiff(*s, 208, 518, 160, 40, "Select all", false, true), 0);
  EXPECT_EQ(buttonDiff(*s, 664, 510, 200, 54, "Build", true, false), 0);
  EXPECT_EQ(hitAt(664, 510), nullptr);
  hitAt(208, 518)->fn();
  ASSERT_TRUE(a.state().Picked);
  EXPECT_EQ(a.state().Picked->size(), 12u);
  EXPECT_EQ(a.state().Picked->front(), "c0");
  EXPECT_EQ(a.state().Picked->back(), "c11");

  s = draw();
  EXPECT_EQ(buttonDiff(*s, 208, 518, 160, 40, "Select none", false, true), 0);
  EXPECT_EQ(buttonDiff(*s, 664, 510, 200, 54, "Build 12", true, true), 0);
  // An id that names no choice makes the list longer than the manifest's, 13 against 12, so
  // comparing the sizes would not do. The button must still clear the picks, and clearing resets
  // the optional itself, which drops the unknown id as well.
  testing::scene(a).state.Picked->push_back("gone");
  draw();
  hitAt(208, 518)->fn();
  EXPECT_EQ(a.state().Picked, std::nullopt);

  // Ticking every choice by hand turns the button into "Select none" too.
  for (int i = 0; i < 12; i++) a.toggle("c" + std::to_string(i));
  s = draw();
  EXPECT_EQ(buttonDiff(*s, 208, 518, 160, 40, "Select none", false, true), 0);
  hitAt(36, 518)->fn();  // Back
  EXPECT_EQ(a.page(), Page::start);
}

// Picks keep the order in which they were ticked, and one toggle removes at most one entry: from
// b, a, c, a the first "a" goes and the last stays. Unticking the last pick leaves a list that is
// present but empty, unlike "Select none", which leaves no list.
TEST_F(Screens, ToggleAppendsOrRemovesTheFirstEqualId) {
  a.toggle("a");
  EXPECT_EQ(a.state().Picked, (std::vector<std::string>{"a"}));
  testing::scene(a).state.Picked = std::vector<std::string>{"b", "a", "c", "a"};
  a.toggle("a");
  EXPECT_EQ(a.state().Picked, (std::vector<std::string>{"b", "c", "a"}));
  testing::scene(a).state.Picked = std::vector<std::string>{"x"};
  a.toggle("x");
  EXPECT_EQ(a.state().Picked, std::vector<std::string>{});  // an empty list, not "no list"
  a.toggle("X");
  EXPECT_EQ(a.state().Picked, (std::vector<std::string>{"X"}));
}

// ---- Work ----------------------------------------------------------------------------------------------

TEST_P(AtScale, ProgressBarFill) {
  testing::scene(a).page = Page::work;
  const ui::Color fill = ui::progressFill(accent), glow = ui::lighten(fill, 50);
  // The timing entry has the same step number and text, 3 and "Compiling", as the state set in the
  // loop below, so its 100 seconds apply to step 3 there. The untimed rows use the empty list and
  // show the bar without an estimate.
  const std::vector<manifest::StepTime> none, compiled{{3, "Compiling", 100}};
  // The track's inside is 862.5 - 37.5 = 825 long, so with ten steps a share is 82.5. At step 3
  // two shares are done, ending at 37.5 + 165 = 202.5. The highlight has 825 - 60 = 765 to travel
  // over the whole bar, and half of that at frame 45 puts it at 420. Step 12 of 10 is held in the
  // last share, which starts at 780.
  struct Case {
    int64_t step, steps, frame;
    const std::vector<manifest::StepTime>& times;
    double spent;  // seconds in the step
    double probe;
    ui::Color want;
  } cases[] = {
      // Inside the track's outline (37.5 to 862.5). No step yet: a nub of 0.02 (16.5 long), the highlight
      // (60 long) over the whole bar.
      {0, 0, 0, none, 0, 44, glow},
      {0, 0, 0, none, 0, 53.5, glow},
      {0, 0, 0, none, 0, 100, ui::panel},
      {0, 0, 45, none, 0, 40, fill},  // the highlight moved on, to 420..480
      {0, 0, 45, none, 0, 450, glow},
      // Step 1 of 10, not timed: the nub, the highlight within the step's share, 37.5..120.
      {1, 10, 0, none, 0, 53.5, glow},
      {1, 10, 0, none, 0, 110, ui::panel},
      {1, 10, 89, none, 0, 110, glow},  // its last frame ends at the share's end
      {1, 10, 89, none, 0, 125, ui::panel},
      // Step 3 of 10: 0.2 done (ending at 202.5), the highlight in 202.5..285 alone.
      {3, 10, 0, none, 0, 150, fill},
      {3, 10, 0, none, 0, 199.5, fill},
      {3, 10, 0, none, 0, 60, fill},
      {3, 10, 0, none, 0, 230, glow},
      {3, 10, 0, none, 0, 290, ui::panel},
      // Timed: half of its 100 s fills half of its share (to 243.75), the highlight over what is done.
      {3, 10, 0, compiled, 50.5, 60, glow},
      {3, 10, 0, compiled, 50.5, 235, fill},
      {3, 10, 0, compiled, 50.5, 250, ui::panel},
      // Far past its time the step fills nearly all of its share, never into the next one (285).
      {3, 10, 0, compiled, 5000, 282, fill},
      {3, 10, 0, compiled, 5000, 286, ui::panel},
      // A step past the count stays in the last share: nothing runs past the track.
      {12, 10, 0, none, 0, 775, fill},
      {12, 10, 0, none, 0, 800, glow},
  };
  for (const Case& c : cases) {
    testing::scene(a).state.Times = c.times;
    a.run().edit([&](Run::State& r) {
      r.con.step = c.step;
      r.con.steps = c.steps;
      r.con.stepText = "Compiling";
      // Moving the start back in time stands for the seconds spent, so the test need not wait. The
      // step, its text and its start are set in one edit, so the draw sees them as one consistent
      // state.
      r.stepStart = sys::Steady::now() - std::chrono::milliseconds(int64_t(c.spent * 1000));
    });
    testing::scene(a).ticks = c.frame;
    auto s = draw();
    EXPECT_EQ(s->at(c.probe, 203), c.want)
        << c.step << "/" << c.steps << " at " << c.probe << ", frame " << c.frame << ", " << c.spent << " s";
    EXPECT_EQ(s->at(859, 203), ui::panel);  // the track's end
  }
}

// After reset() there is text but no step number, so the line stands without "Step n of m". The
// time is cut to whole seconds rather than rounded: 61.9 seconds shows as 1m1s, not 1m2s.
TEST_F(Screens, StepLineAndElapsedTime) {
  testing::scene(a).page = Page::work;
  a.run().edit([&](Run::State& r) {
    r.con.reset("Getting the kiln's source");
    r.start = sys::Steady::now() - std::chrono::milliseconds(61900);
  });
  auto s = draw();
  EXPECT_EQ(textDiff(*s, "Getting the kiln's source", 36, 162, 16, ui::regular, ui::ink), 0);
  EXPECT_EQ(textDiff(*s, "1m1s so far. The first build is long; you can leave it running.", 36, 222, 14,
                     ui::regular, ui::dim),
            0);
  a.run().edit([&](Run::State& r) {
    r.con.step = 4;
    r.con.steps = 11;
    r.con.stepText = "Compiling";
  });
  s = draw();
  EXPECT_EQ(textDiff(*s, "Step 4 of 11:  Compiling", 36, 162, 16, ui::regular, ui::ink), 0);
}

TEST_P(AtScale, ConsoleShowsTheLastFourteenLines) {
  testing::scene(a).page = Page::work;
  a.run().edit([&](Run::State& r) {
    r.con.lines.clear();
    for (int i = 1; i <= 20; i++) r.con.lines.push_back("line " + std::to_string(i));
  });
  auto hidden = draw();
  EXPECT_EQ(hidden->at(40, 300), ui::bg);
  EXPECT_EQ(buttonDiff(*hidden, 36, 518, 160, 40, "Show details", false, true), 0);
  hitAt(36, 518)->fn();
  EXPECT_TRUE(a.view().details);

  auto s = draw();
  EXPECT_EQ(buttonDiff(*s, 36, 518, 160, 40, "Hide details", false, true), 0);
  auto ref = reference();
  ui::round(ref->f, 36, 256, 828, 230, 8, ui::consoleBox);
  for (int i = 0; i < 14; i++) {
    ui::text(ref->f, "line " + std::to_string(i + 7), 52, 264 + 15.5 * i, 12, ui::mono, ui::dim);
  }
  // The comparison spans the full window width and some space above and below the box, so text
  // running out of it, or an older line left above the first row, would count as a difference.
  EXPECT_EQ(s->differences(*ref, 0, 250, 900, 510), 0);
  EXPECT_EQ(s->at(40, 260), ui::consoleBox);
  EXPECT_NE(hitAt(704, 518), nullptr);  // Cancel

  // Fewer lines start at the top of the box.
  a.run().edit([&](Run::State& r) { r.con.lines = {"one", "two"}; });
  s = draw();
  ref = reference();
  ui::round(ref->f, 36, 256, 828, 230, 8, ui::consoleBox);
  ui::text(ref->f, "one", 52, 264, 12, ui::mono, ui::dim);
  ui::text(ref->f, "two", 52, 279.5, 12, ui::mono, ui::dim);
  EXPECT_EQ(s->differences(*ref, 0, 250, 900, 510), 0);
}

// ---- Done ----------------------------------------------------------------------------------------------

TEST(PlayLabel, FromTheLauncherFileName) {
  // The rows fix the order of the steps: the last extension goes first, then an exact lower-case
  // "(kiln)" at the very end, then the outer spaces. In "Two.dots (kiln).tar.sh" only ".sh" is
  // cut, so "(kiln)" is no longer at the end and stays. In " Spaced  (kiln) .sh" the space after
  // it has the same effect and is trimmed afterwards. A dot in a folder's name is no extension.
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"/b/zorbo-kiln/Iron Tide (kiln).cmd", "Play Iron Tide"},
      {"/b/zorbo-kiln/Harbor Siege.sh", "Play Harbor Siege"},
      {"/b/zorbo-kiln/Iron Tide (KILN).sh", "Play Iron Tide (KILN)"},
      {"/b/zorbo-kiln/Zorbo Rodi (kiln)", "Play Zorbo Rodi"},
      {"/b/zorbo.kiln/run", "Play run"},
      {"/b/x/Two.dots (kiln).tar.sh", "Play Two.dots (kiln).tar"},
      {"/b/x/ Spaced  (kiln) .sh", "Play Spaced  (kiln)"},
  };
  for (const Case& c : cases) EXPECT_EQ(playLabel(c.path), c.want) << c.path;
}

// With two launchers both get big buttons, 58 high and 72 apart. The last button's label depends
// on the recorded commit: an empty one or the program's own gives "Rebuild", a different one
// offers the update.
TEST_P(AtScale, DoneScreenButtons) {
  testing::scene(a).page = Page::done;
  testing::scene(a).launchers = {tmp / "root/zorbo-kiln/Iron Tide (kiln).cmd",
                                 tmp / "root/zorbo-kiln/Harbor Siege (kiln).cmd"};
  auto s = draw();
  ASSERT_NE(hitAt(36, 196), nullptr);
  EXPECT_EQ(hitAt(36, 196)->r.maxX, 456);
  EXPECT_EQ(hitAt(36, 196)->r.maxY, 254);
  ASSERT_NE(hitAt(36, 268), nullptr);
  EXPECT_EQ(buttonDiff(*s, 36, 196, 420, 58, "Play Iron Tide", true, true), 0);
  EXPECT_EQ(buttonDiff(*s, 36, 268, 420, 58, "Play Harbor Siege", true, true), 0);
  EXPECT_EQ(s->at(40, 200), accent);
  EXPECT_EQ(s->at(620, 217), ui::edge);
  EXPECT_NE(hitAt(614, 196), nullptr);
  EXPECT_NE(hitAt(614, 250), nullptr);
  EXPECT_EQ(textDiff(*s, "Built in " + a.repoDir(), 36, 156, 14, ui::regular, ui::dim), 0);

  struct Case {
    std::string built;
    const char* label;
  } cases[] = {{"", "Rebuild"}, {commit(), "Rebuild"}, {"0123456789abcdef", "Update to this version"}};
  for (const Case& c : cases) {
    testing::scene(a).state.Built = c.built;
    // Pressing the button at the end of the previous case left the record on the start page, so
    // the done page has to be set again for each label.
    testing::scene(a).page = Page::done;
    s = draw();
    EXPECT_EQ(buttonDiff(*s, 614, 304, 250, 42, c.label, false, true), 0) << c.label;
    hitAt(614, 304)->fn();
    EXPECT_EQ(a.page(), Page::start);
  }
}

// ---- Fail ----------------------------------------------------------------------------------------------

TEST_P(AtScale, ManyLaunchersBecomeAListThatTheWheelAndTheBarScroll) {
  testing::scene(a).page = Page::done;
  for (int i = 0; i < 13; i++)
    testing::scene(a).launchers.push_back(tmp / ("root/zorbo-kiln/Game " + std::to_string(i) + ".sh"));
  // The rows' labels from the top of the list: Game 1 onwards, after the first row `first`.
  auto expectRows = [&](const ui::testing::Surface& s, size_t first) {
    // The big button already shows launcher 0, so row 0 of a list starting at `first` is launcher
    // 1 + first. Rows are 38 high and 44 apart, and 402 wide rather than 420 to leave room for the
    // scroll bar at 446.
    for (size_t row = 0; row < listRows; row++) {
      double y = 268 + 44.0 * double(row);
      std::string label = "Play Game " + std::to_string(1 + first + row);
      EXPECT_EQ(buttonDiff(s, 36, y, 402, 38, label, true, true), 0) << label;
      ASSERT_NE(hitAt(36, int(y)), nullptr) << label;
    }
    EXPECT_EQ(hitAt(36, 268 + 44 * int(listRows)), nullptr);  // no row below the list
  };
  auto s = draw();
  // The first launcher stays the big main button; nothing reaches the footer or leaves the window.
  EXPECT_EQ(buttonDiff(*s, 36, 196, 420, 58, "Play Game 0", true, true), 0);
  EXPECT_EQ(hitAt(36, 196)->role, ui::Hit::Role::main);
  expectRows(*s, 0);
  EXPECT_EQ(s->at(451, 285), ui::dim);  // the thumb at the top of the bar
  EXPECT_NE(s->at(451, 470), ui::dim);
  // With 13 launchers 12 are in the list, and 12 - 5 rows = 7 is the last start that still fills
  // it. Four launchers all fit as big buttons. Six leave five for the list, exactly its height, so
  // there is nothing to scroll.
  EXPECT_EQ(listLastFirst(13), 7u);
  EXPECT_EQ(listLastFirst(4), 0u);
  EXPECT_EQ(listLastFirst(6), 0u);

  // The wheel: towards the user moves down a row a notch, never past the last rows or above the first.
  struct Turn {
    // The turns add up, each starting where the one before ended: 0, 1, 4, then 14 held at 7, then
    // 5, 5 and finally -15 held at 0. Changing the order of the rows changes the expected values.
    double dy;
    size_t first;
  } turns[] = {{-1, 1}, {-3, 4}, {-10, 7}, {2, 5}, {0, 5}, {20, 0}};
  for (const Turn& t : turns) {
    screen.in.events.push_back(Event::wheel(t.dy));
    a.Update();
    s = draw();
    SCOPED_TRACE(::testing::Message() << "after a turn of " << t.dy);
    expectRows(*s, t.first);
  }

  // The bar's track below the thumb moves a page down, above it a page up.
  const ui::Hit* below = nullptr;
  // The part of the track below the thumb is found by its x and its bottom edge, 268 + 220 - 6 =
  // 482, which is where the fifth row ends too. The part above starts at 268, so it can be found
  // only after the list has moved from the top, and after a fresh draw.
  for (const ui::Hit& h : a.targets())
    if (h.r.minX == 446 && h.r.maxY == 268 + 44 * int(listRows) - 6) below = &h;
  ASSERT_NE(below, nullptr);
  below->fn();
  s = draw();
  expectRows(*s, listRows);
  const ui::Hit* above = nullptr;
  for (const ui::Hit& h : a.targets())
    if (h.r.minX == 446 && h.r.minY == 268) above = &h;
  ASSERT_NE(above, nullptr);
  above->fn();
  s = draw();
  expectRows(*s, 0);

  // Elsewhere the wheel changes nothing.
  testing::scene(a).page = Page::start;
  screen.in.events.push_back(Event::wheel(-2));
  a.Update();
  testing::scene(a).page = Page::done;
  s = draw();
  expectRows(*s, 0);
}

TEST_P(AtScale, AShortenedLabelShowsWholeInATooltipOnHoverAndOnKeyboardFocus) {
  testing::scene(a).page = Page::done;
  std::string name = std::string(120, 'W');
  testing::scene(a).launchers = {tmp / ("root/zorbo-kiln/" + name + ".sh")};
  std::string whole = "Play " + name;
  auto plain = draw();
  // This second button is drawn over the page's own to learn its rectangle and whether the label
  // was shortened. It changes the plain surface, but the comparison at the end of the test starts
  // at 258, below the button's edge at 254.
  ui::Drawn drawn = ui::button(plain->f, 36, 196, 420, 58, whole, true, true, [] {});
  ASSERT_TRUE(drawn.shortened);
  ui::TooltipLayout tip = ui::tooltipLayout(plain->f, whole, drawn.r, {0, 0, 900, 580});
  ASSERT_GE(tip.lines.size(), 2u);  // wrapped in the panel, not cut
  auto tipShown = [&](const Surface& s) {
    auto ref = reference();
    ui::drawTooltip(ref->f, tip);
    return s.differences(*ref, tip.box.minX, tip.box.minY, tip.box.maxX, tip.box.maxY) == 0;
  };
  EXPECT_FALSE(tipShown(*plain));

  // The pointer over the button.
  screen.x = 100 * k, screen.y = 220 * k;
  EXPECT_TRUE(tipShown(*draw()));

  // The pointer away, the keyboard's focus on it: the first Tab goes to the main Play button.
  screen.x = screen.y = -100;
  // The draw with the pointer away comes before the Tab so that hovering cannot explain the
  // tooltip. Update then handles the key and moves the focus, and the next draw has to show the
  // tooltip for the focus alone.
  draw();
  screen.key(Key::tab);
  a.Update();
  auto focused = draw();
  EXPECT_TRUE(tipShown(*focused));

  // A label that fits shows no tooltip.
  testing::scene(a).launchers = {tmp / "root/zorbo-kiln/Zorbo Rodi (kiln).sh"};
  screen.x = 100 * k, screen.y = 220 * k;
  auto fits = draw();
  EXPECT_EQ(fits->differences(*plain, 0, 258, 900, 580), 0);
}

TEST_F(Screens, CopyDetailsPutsWhatHelpsIntoTheClipboard) {
  testing::scene(a).page = Page::fail;
  testing::scene(a).logPath = tmp / "logs/build.log";
  a.run().edit([&](Run::State& r) {
    r.reason = "The setup ended with exit status 2.";
    r.con.lines.clear();
    for (int i = 0; i < 130; i++) r.con.lines.push_back(i % 10 == 0 ? "" : "line " + std::to_string(i));
  });
  auto s = draw();
  EXPECT_EQ(buttonDiff(*s, 380, 518, 160, 40, "Copy details", false, true), 0);
  ASSERT_NE(hitAt(380, 518), nullptr);
  hitAt(380, 518)->fn();
  ASSERT_EQ(screen.clipboard.size(), 1u);
  const std::string& got = screen.clipboard[0];
  // rfind with position 0 can match only at the very start of the string, so this checks that the
  // copied text begins with the reason and the heading.
  EXPECT_EQ(
      got.rfind("The build stopped: The setup ended with exit status 2.\n\nThe last lines of the output:\n",
                0),
      0u)
      << got;
  // The last 100 non-blank lines, oldest first: lines 19 to 129 less the blank ones.
  std::string lines;
  int n = 0;
  for (int i = 129; i >= 0 && n < 100; i--) {
    if (i % 10 == 0) continue;
    lines = "line " + std::to_string(i) + "\n" + lines;
    n++;
  }
  EXPECT_NE(got.find(":\n" + lines + "\nLog: " + a.logPath() + "\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("line 18\n"), std::string::npos);
  EXPECT_NE(got.find(" " + version() + "\n"), std::string::npos);
  EXPECT_NE(got.find(std::string("System: ") + manifest::osKey + " " + archName() + "\n"), std::string::npos);
  EXPECT_EQ(a.message(), "The details are in the clipboard.");
  EXPECT_EQ(a.messageTone(), Tone::done);

  // A clipboard that refuses: the message line says so, as a failure.
  screen.clipboardError = "no selection owner";
  hitAt(380, 518)->fn();
  EXPECT_EQ(a.message(), "Could not copy the details: no selection owner.");
  EXPECT_EQ(a.messageTone(), Tone::failure);
}

// The reason starts at 160 with 24 pixels a line, and the box begins 8 below it but not above 220.
// Two lines would give 160 + 48 + 8 = 216, so 220 holds; three give 240 and four give 264. The
// bottom stays at 484, so a longer reason leaves fewer rows for the output.
TEST_P(AtScale, FailBoxFollowsTheReason) {
  testing::scene(a).page = Page::fail;
  a.run().edit([&](Run::State& r) { r.con.lines = {"output"}; });
  struct Case {
    const char* reason;
    double top;
  } cases[] = {
      {"", 220}, {"One line", 220}, {"One\nTwo", 220}, {"One\nTwo\nThree", 240}, {"1\n2\n3\n4", 264}};
  for (const Case& c : cases) {
    a.run().edit([&](Run::State& r) { r.reason = c.reason; });
    auto s = draw();
    EXPECT_EQ(s->at(450, c.top + 1), ui::consoleBox) << c.reason;
    EXPECT_EQ(s->at(450, c.top - 1), ui::bg) << c.reason;
    EXPECT_EQ(s->at(450, 483), ui::consoleBox) << c.reason;
    EXPECT_EQ(s->at(450, 485), ui::bg) << c.reason;
    EXPECT_EQ(textDiff(*s, "output", 52, c.top + 12, 12, ui::mono, ui::dim, ui::consoleBox), 0) << c.reason;
  }
  a.run().edit([&](Run::State& r) { r.reason = "the Visual Studio Build Tools did not install."; });
  auto s = draw();
  EXPECT_EQ(textDiff(*s, "the Visual Studio Build Tools did not install.", 36, 160, 16, ui::regular, ui::ink),
            0);
}

TEST_F(Screens, FailTailShowsTheNewestLinesLastAndWrapsLongOnes) {
  testing::scene(a).page = Page::fail;
  a.run().edit([&](Run::State& r) {
    r.reason = "Stopped.";
    r.con.lines = {"dropped", "first", "  ", "second   ", "", "third", "\t"};
    // Inserting at the same place each time reverses the order: "more 10" ends up right after
    // "first" and "more 0" last, which is why the expected list below counts down.
    for (int i = 0; i < 11; i++) r.con.lines.insert(r.con.lines.begin() + 2, "more " + std::to_string(i));
  });
  // 15 non-blank lines for the box's 14 rows: the oldest is left out, the newest is the last row.
  auto s = draw();
  auto ref = reference();
  ui::round(ref->f, 36, 220, 828, 264, 8, ui::consoleBox);
  std::vector<std::string> want = {"first"};
  for (int i = 10; i >= 0; i--) want.push_back("more " + std::to_string(i));
  want.push_back("second");
  want.push_back("third");
  ASSERT_EQ(want.size(), 14u);
  for (size_t i = 0; i < want.size(); i++)
    ui::text(ref->f, want[i], 52, 232 + 16.5 * double(i), 12, ui::mono, ui::dim);
  EXPECT_EQ(s->differences(*ref, 0, 215, 900, 486), 0);

  // A line wider than the box is wrapped, not cut: its rows count, and its end is the last row. A token
  // wider than the box is broken between characters.
  std::string path = "/very/long/path/" + std::string(140, 'x') + "/end";
  std::string wide = "error: cannot open " + path + " for writing";
  a.run().edit([&](Run::State& r) { r.con.lines = {"older", "old", wide}; });
  s = draw();
  // A limit of 100 rows is far more than this line needs, so the result is the full wrapping, as
  // the check on `shortened` confirms. The width of 796 is the box's 828 less 16 on each side, the
  // text starting at 52.
  ui::Wrapped rows = ui::wrapAtMost(s->f, wide, 12, ui::mono, 796, 100);
  ASSERT_GE(rows.lines.size(), 2u);
  EXPECT_FALSE(rows.shortened);
  std::vector<std::string> shown = {"older", "old"};
  shown.insert(shown.end(), rows.lines.begin(), rows.lines.end());
  ref = reference();
  ui::round(ref->f, 36, 220, 828, 264, 8, ui::consoleBox);
  for (size_t i = 0; i < shown.size(); i++)
    ui::text(ref->f, shown[i], 52, 232 + 16.5 * double(i), 12, ui::mono, ui::dim);
  EXPECT_EQ(s->differences(*ref, 0, 215, 900, 486), 0);

  // With more rows than the box holds, the oldest rows go first, even inside a wrapped line.
  a.run().edit([&](Run::State& r) {
    // The wrapped line has at least two rows, and the 13 short lines bring the total above 14.
    // Only one row is left for the wrapped line, and it must be its end, since the newest output
    // is kept.
    r.con.lines = {wide};
    for (int i = 0; i < 13; i++) r.con.lines.push_back("n" + std::to_string(i));
  });
  s = draw();
  ref = reference();
  ui::round(ref->f, 36, 220, 828, 264, 8, ui::consoleBox);
  ui::text(ref->f, rows.lines.back(), 52, 232, 12, ui::mono, ui::dim);
  for (int i = 0; i < 13; i++)
    ui::text(ref->f, "n" + std::to_string(i), 52, 232 + 16.5 * (i + 1), 12, ui::mono, ui::dim);
  EXPECT_EQ(s->differences(*ref, 0, 215, 900, 486), 0);
}

TEST_F(Screens, FailBoxIsEmptyForBlankOutputAndALongReasonIsCutAtFourLines) {
  testing::scene(a).page = Page::fail;
  a.run().edit([&](Run::State& r) {
    r.reason = "Stopped.";
    r.con.lines = {"", "   ", "\t", ""};
  });
  auto s = draw();
  // The region is set in from the box's edges to stay clear of its rounded corners. Blank output
  // still leaves the box itself in place, without text in it.
  EXPECT_TRUE(s->all(44, 222, 856, 482, ui::consoleBox));

  a.run().edit([&](Run::State& r) { r.con.lines = {"output"}; });
  // Seventeen lines of reason would run through the box and the buttons. The limit of four keeps
  // the box's top at 264, so the output starts at 264 + 12 = 276 and the footer stays where it
  // was.
  std::string reason = "r";
  for (int i = 0; i < 16; i++) reason += "\nr";
  a.run().edit([&](Run::State& r) { r.reason = reason; });
  s = draw();
  ui::Wrapped why = ui::wrapAtMost(s->f, reason, 16, ui::regular, 828, 4);
  ASSERT_EQ(why.lines.size(), 4u);
  EXPECT_TRUE(why.shortened);
  for (size_t i = 0; i < 4; i++)
    EXPECT_EQ(textDiff(*s, why.lines[i], 36, 160 + 24.0 * double(i), 16, ui::regular, ui::ink), 0);
  EXPECT_EQ(textDiff(*s, "output", 52, 264 + 12, 12, ui::mono, ui::dim, ui::consoleBox), 0);
  EXPECT_NE(hitAt(36, 518), nullptr);  // the buttons still work
}

// Without a log path the log button is drawn disabled and has no target, while "Try again" stays
// enabled. Setting the path is enough to enable it at the next draw; the file itself is not
// created here.
TEST_P(AtScale, FailButtons) {
  testing::scene(a).page = Page::fail;
  auto s = draw();
  EXPECT_EQ(s->at(212, 522), ui::panel);  // "Open the log" without a log
  EXPECT_EQ(hitAt(208, 518), nullptr);
  EXPECT_EQ(buttonDiff(*s, 208, 518, 160, 40, "Open the log", false, false), 0);
  EXPECT_EQ(s->at(668, 522), accent);
  EXPECT_EQ(buttonDiff(*s, 664, 518, 200, 40, "Try again", true, true), 0);
  EXPECT_EQ(s->at(40, 522), ui::edge);

  testing::scene(a).logPath = tmp / "logs/build.log";
  s = draw();
  EXPECT_EQ(s->at(212, 522), ui::edge);
  EXPECT_NE(hitAt(208, 518), nullptr);
  hitAt(36, 518)->fn();
  EXPECT_EQ(a.page(), Page::start);
}

// ---- Release page --------------------------------------------------------------------------------------

TEST(ReleasePage, OnlyOnTheCodeHostsOwnWebHost) {
  // The accepted rows show what may differ: the path, and the letter case of scheme and host. The
  // port has to match, and a user name before the host is refused even where the host is the right
  // one. Plain http passes for loopback hosts but not for another host, even if the web address
  // given uses it too. Spaces, line breaks, other schemes, bare paths and an empty string are
  // refused.
  struct Case {
    const char* url;
    const char* web;
    bool ok;
  } cases[] = {
      {"https://example.org/quillon/zorbo-kiln/releases/tag/v0.2.0", "https://example.org/", true},
      {"HTTPS://Example.org/x", "https://example.org/", true},
      {"http://127.0.0.1:8080/releases/v1", "http://127.0.0.1:8080/", true},
      {"http://localhost/x", "http://localhost/", true},
      {"http://[::1]:99/x", "http://[::1]:99/", true},
      {"https://elsewhere.example/x", "https://example.org/", false},
      {"https://example.org@elsewhere.example/x", "https://example.org/", false},
      {"https://example.org@example.org/x", "https://example.org/", false},
      {"https://example.org:8443/x", "https://example.org/", false},
      {"http://127.0.0.1:8081/releases/v1", "http://127.0.0.1:8080/", false},
      {"http://example.org/x", "http://example.org/", false},
      {"http://localhost@example.org/", "http://localhost/", false},
      {"http://localhost.example.org/", "http://localhost/", false},
      {"http://127.0.0.1:80x/", "http://127.0.0.1/", false},
      {"https://", "https://example.org/", false},
      {"file:///etc/passwd", "https://example.org/", false},
      {"javascript:alert(1)", "https://example.org/", false},
      {"/usr/bin/evil", "https://example.org/", false},
      {"", "https://example.org/", false},
      {"https://example.org/a b", "https://example.org/", false},
      {"https://example.org/\n--help", "https://example.org/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(releasePageAllowed(c.url, c.web), c.ok) << c.url;
}

}  // namespace
}  // namespace kiln::app

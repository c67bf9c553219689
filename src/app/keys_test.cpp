#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_testing.h"
#include "support/files.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using testing::FakeWindow;
using testing::loadFonts;

// The real screens, drawn and driven tick by tick as the window loop does it: Update, then Draw.
struct Keys : ::testing::Test {
  kiln::testing::TempDir tmp;
  kiln::testing::ScopedEnv home{kiln::testing::kHomeVariable, tmp.path().c_str()};
  kiln::testing::ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  std::shared_ptr<ui::Fonts> fonts = loadFonts();
  App a{fonts};
  FakeWindow screen;
  ui::testing::Surface surface{1, fonts.get()};

  void SetUp() override {
    a.attach(&screen);
    testing::scene(a).manifest.Title = "Zorbo Rodi";
    testing::scene(a).manifest.Repo = "quillon/zorbo-kiln";
    testing::scene(a).manifest.Game.Name = "Zorbo Rodi";
    testing::scene(a).manifest.Game.Files = {"VAVAZAVA.EXE"};
    testing::scene(a).state.Root = tmp / "root";
    testing::scene(a).accent = ui::rgb(0xd9531e);
  }
  void TearDown() override { a.attach(nullptr); }

  void show(kiln::app::Page s) { testing::scene(a).page = s; }
  // One tick with these keys, then the frame.
  void keys(std::initializer_list<Key> ks) {
    for (Key k : ks) screen.key(k);
    ASSERT_TRUE(a.Update());
    a.Draw(surface.surface);
  }
  std::optional<ui::Rect> ring() { return a.view().ring; }
};

TEST_F(Keys, TabAndShiftTabWalkThePageInColumnsAndWrap) {
  testing::scene(a).launchers = {tmp / "root/zorbo-kiln/A (kiln).sh", tmp / "root/zorbo-kiln/B (kiln).sh"};
  a.offerRelease("v9.0.0", "");  // the header's update notice comes after the page
  show(Page::done);
  a.Draw(surface.surface);
  EXPECT_EQ(ring(), std::nullopt);
  // Every Play button, then the column beside them, then the header.
  const std::vector<ui::Rect> order = {
      {36, 196, 456, 254},  {36, 268, 456, 326},  {614, 196, 864, 238},
      {614, 250, 864, 292}, {614, 304, 864, 346},
  };
  for (size_t i = 0; i < order.size(); i++) {
    keys({Key::tab});
    EXPECT_EQ(ring(), order[i]) << i;
  }
  keys({Key::tab});
  ASSERT_TRUE(ring());
  EXPECT_LT(ring()->maxY, 96) << "the update notice, in the header";
  keys({Key::tab});
  EXPECT_EQ(ring(), order[0]) << "wrapped around";
  keys({Key::backTab, Key::backTab});
  EXPECT_EQ(ring(), order[4]);

  // The first Tab goes to the main action wherever it is, not to the header above it.
  kiln::testing::writeFile(tmp / "game/VAVAZAVA.EXE", "");
  testing::scene(a).state.Game = tmp / "game";
  a.knowGame(a.state().Game, true);
  show(Page::start);
  a.Draw(surface.surface);
  keys({Key::tab});
  EXPECT_EQ(ring(), (ui::Rect{634, 478, 864, 532})) << "\"Build my kiln\"";
  keys({Key::tab});
  ASSERT_TRUE(ring());
  EXPECT_LT(ring()->maxY, 96) << "then the header";
  keys({Key::tab});
  EXPECT_EQ(ring(), (ui::Rect{674, 162, 844, 202})) << "then the page from its top";

  a.offerRelease("", "");
  // Shift+Tab with nothing focused starts from the last; the choose screen's taller "Build" reads in
  // its row, after "Back" and "Select all".
  testing::scene(a).manifest.Choices = {{"a", "Game A", ""}, {"b", "Game B", ""}};
  testing::scene(a).state.Picked = std::vector<std::string>{"a"};
  show(Page::choose);
  a.Draw(surface.surface);
  EXPECT_EQ(ring(), std::nullopt) << "the focus stays with the screen it was on";
  keys({Key::backTab});
  EXPECT_EQ(ring(), (ui::Rect{664, 510, 864, 564}));
  keys({Key::backTab});
  EXPECT_EQ(ring(), (ui::Rect{208, 518, 368, 558}));
  keys({Key::backTab});
  EXPECT_EQ(ring(), (ui::Rect{36, 518, 196, 558}));
  keys({Key::backTab});
  EXPECT_EQ(ring(), (ui::Rect{313, 180, 579, 236})) << "the second card";
}

// The arrow keys move to the nearest target in their direction: the one in the same row (or column)
// first, else the closest; at an edge the focus stays. With nothing focused an arrow starts as Tab does.
TEST_F(Keys, ArrowsMoveToTheNearestTargetInTheirDirection) {
  kiln::testing::writeFile(tmp / "game/VAVAZAVA.EXE", "");
  testing::scene(a).state.Game = tmp / "game";
  a.knowGame(a.state().Game, true);
  testing::scene(a).launchers = {tmp / "root/zorbo-kiln/A (kiln).sh", tmp / "root/zorbo-kiln/B (kiln).sh"};
  const ui::Rect play1{36, 196, 456, 254}, play2{36, 268, 456, 326}, shortcuts{614, 196, 864, 238},
      folder{614, 250, 864, 292}, rebuild{614, 304, 864, 346};
  const ui::Rect chooseFolder{674, 162, 844, 202}, change{674, 288, 844, 328}, buildMine{634, 478, 864, 532};
  const ui::Rect card1{36, 180, 302, 236}, card2{313, 180, 579, 236}, card3{590, 180, 856, 236},
      card4{36, 244, 302, 300}, card5{313, 244, 579, 300}, back{36, 518, 196, 558},
      selectAll{208, 518, 368, 558};
  struct Case {
    kiln::app::Page on;
    std::vector<Key> keys;
    ui::Rect want;
  } cases[] = {
      {Page::done, {Key::down}, play1},
      {Page::done, {Key::down, Key::down}, play2},
      {Page::done, {Key::down, Key::right}, shortcuts},
      {Page::done, {Key::down, Key::right, Key::down}, folder},
      {Page::done, {Key::down, Key::right, Key::down, Key::down}, rebuild},
      {Page::done, {Key::down, Key::right, Key::down, Key::down, Key::left}, play2},
      {Page::done, {Key::down, Key::right, Key::down, Key::left}, play2},  // the nearer middle of two
      {Page::done, {Key::down, Key::right, Key::left}, play1},
      {Page::done, {Key::down, Key::right, Key::right, Key::up}, shortcuts},  // the edges keep it
      {Page::done, {Key::down, Key::left}, play1},
      {Page::start, {Key::up}, buildMine},
      {Page::start, {Key::up, Key::up}, change},
      {Page::start, {Key::up, Key::up, Key::up}, chooseFolder},
      {Page::start, {Key::up, Key::up, Key::up, Key::down, Key::down}, buildMine},
      // Nothing ticked: "Build" is off, so the first key starts at the first card.
      {Page::choose, {Key::right}, card1},
      {Page::choose, {Key::right, Key::right}, card2},
      {Page::choose, {Key::right, Key::right, Key::right, Key::right}, card3},
      {Page::choose, {Key::right, Key::down}, card4},
      {Page::choose, {Key::right, Key::right, Key::down}, card5},
      {Page::choose, {Key::right, Key::right, Key::right, Key::down}, card5},
      {Page::choose, {Key::right, Key::down, Key::down}, back},
      {Page::choose, {Key::right, Key::down, Key::down, Key::right}, selectAll},
      {Page::choose, {Key::right, Key::right, Key::down, Key::down, Key::up, Key::up}, card1},
  };
  testing::scene(a).manifest.Choices = {
      {"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}, {"d", "D", ""}, {"e", "E", ""}};
  for (const Case& c : cases) {
    show(c.on);
    a.Draw(surface.surface);
    screen.press(5, 300);  // nothing there: the focus is let go
    ASSERT_TRUE(a.Update());
    a.Draw(surface.surface);
    for (Key k : c.keys) keys({k});
    std::string path;
    for (Key k : c.keys) path += std::to_string(int(k)) + " ";
    EXPECT_EQ(ring(), c.want) << c.on << ": keys " << path;
  }
}

TEST_F(Keys, TheRingIsTwoPixelsOfAccentOutsideTheFocusedButtonAndGoesWithAPress) {
  show(Page::fail);
  a.Draw(surface.surface);
  auto untouched = [&] { return surface.at(33, 538) == ui::bg && surface.at(32, 538) == ui::bg; };
  EXPECT_TRUE(untouched()) << "no ring before the keyboard is used";
  keys({Key::tab,
        Key::tab});  // "Try again", then "Back" at (36, 518) to (196, 558): the ring 2 to 4 outside it
  for (int x : {32, 33}) EXPECT_EQ(surface.at(x, 538), a.accent()) << x;
  for (int x : {31, 34, 35}) EXPECT_EQ(surface.at(x, 538), ui::bg) << x;
  for (int y : {514, 515, 560, 561}) EXPECT_EQ(surface.at(116, y), a.accent()) << y;
  for (int x : {198, 199}) EXPECT_EQ(surface.at(x, 538), a.accent()) << x;
  EXPECT_EQ(surface.at(36, 538), ui::edge) << "the button itself is untouched";

  screen.press(5, 300);  // a press anywhere puts the ring away
  ASSERT_TRUE(a.Update());
  a.Draw(surface.surface);
  EXPECT_TRUE(untouched());
}

TEST_F(Keys, EnterAndSpacePressTheFocusedTarget) {
  testing::scene(a).manifest.Choices = {{"a", "Game A", ""}, {"b", "Game B", ""}};
  show(Page::choose);
  a.Draw(surface.surface);
  keys({Key::tab, Key::enter});  // the first card
  EXPECT_EQ(a.state().Picked, (std::vector<std::string>{"a"}));
  keys({Key::space});
  EXPECT_EQ(a.state().Picked, (std::vector<std::string>{}));
  keys({Key::tab, Key::tab, Key::tab, Key::space});  // "Select all"
  EXPECT_EQ(a.state().Picked, (std::vector<std::string>{"a", "b"}));
  keys({Key::escape});
  EXPECT_EQ(a.page(), Page::start);
}

// Enter with nothing focused presses the screen's main button while it is enabled, and Start (a
// controller's) always does; Space then does nothing; Escape is "Back" on the choose and fail screens
// and nothing on the work screen.
TEST_F(Keys, EnterPressesTheMainButtonAndEscapeGoesBack) {
  testing::scene(a).manifest.Choices = {{"a", "Game A", ""}};
  show(Page::start);
  testing::scene(a).state.Game = tmp / "nowhere";
  a.knowGame(a.state().Game, false);
  a.Draw(surface.surface);
  keys({Key::enter});
  EXPECT_EQ(a.page(), Page::start) << "the main button is disabled without the game";

  kiln::testing::writeFile(tmp / "game/VAVAZAVA.EXE", "");
  testing::scene(a).state.Game = tmp / "game";
  a.knowGame(a.state().Game, true);
  a.Draw(surface.surface);
  keys({Key::space});
  EXPECT_EQ(a.page(), Page::start);
  keys({Key::enter});
  EXPECT_EQ(a.page(), Page::choose) << "\"Choose what to build\"";
  keys({Key::escape});
  EXPECT_EQ(a.page(), Page::start);
  // A controller's Start is the main action whatever is focused: here "Choose folder…" is.
  keys({Key::tab, Key::tab});
  EXPECT_EQ(ring(), (ui::Rect{674, 162, 844, 202}));
  keys({Key::main});
  EXPECT_EQ(a.page(), Page::choose);
  keys({Key::escape});

  show(Page::fail);
  a.Draw(surface.surface);
  keys({Key::escape});
  EXPECT_EQ(a.page(), Page::start);

  show(Page::work);
  a.Draw(surface.surface);
  keys({Key::escape, Key::escape});
  EXPECT_EQ(a.page(), Page::work) << "Escape never cancels a build";

  // Each screen's main target, as Enter finds it.
  struct Case {
    kiln::app::Page on;
    ui::Rect main;
  } cases[] = {
      {Page::start, {634, 478, 864, 532}},
      {Page::choose, {664, 510, 864, 564}},
      {Page::done, {36, 196, 456, 254}},
      {Page::fail, {664, 518, 864, 558}},
  };
  testing::scene(a).state.Picked = std::vector<std::string>{"a"};
  testing::scene(a).launchers = {tmp / "root/zorbo-kiln/A (kiln).sh", tmp / "root/zorbo-kiln/B (kiln).sh"};
  for (const Case& c : cases) {
    show(c.on);
    a.Draw(surface.surface);
    std::vector<ui::Rect> mains;
    for (const ui::Hit& h : a.targets())
      if (h.role == ui::Hit::Role::main) mains.push_back(h.r);
    EXPECT_EQ(mains, std::vector<ui::Rect>{c.main}) << c.on;
  }
}

}  // namespace
}  // namespace kiln::app

// Every page drawn with names far longer than the shipped ones, at every scale: no text may cross
// another element or the window's edge, and no element may cross another or the window's edge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "app/app_testing.h"
#include "app/screens.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using Box = ui::Drawing::Box;

constexpr double slack = 0.01;  // rounding in the boxes' sums

bool apart(const Box& a, const Box& b) {
  return a.maxX <= b.minX + slack || b.maxX <= a.minX + slack || a.maxY <= b.minY + slack ||
         b.maxY <= a.minY + slack;
}
bool within(const Box& a, const Box& b) {
  return a.minX >= b.minX - slack && a.maxX <= b.maxX + slack && a.minY >= b.minY - slack &&
         a.maxY <= b.maxY + slack;
}
std::string show(const Box& b) {
  std::ostringstream out;
  out << "[" << b.minX << "," << b.minY << " .. " << b.maxX << "," << b.maxY << "]";
  if (!b.text.empty()) out << " \"" << b.text << "\"";
  return out.str();
}

// What crosses what in a drawing: each text inside the window, apart from every other text, and apart
// from or inside every shape; each shape inside the window; each target the frame shows inside the
// window and apart from every other (a bar's fill may lie over its track, a button may not lie over
// another).
std::vector<std::string> crossings(const ui::Drawing& d, const std::vector<ui::Hit>& hits = {}) {
  const Box window{0, 0, 900, 580, {}};
  std::vector<std::string> out;
  for (size_t i = 0; i < d.texts.size(); i++) {
    const Box& t = d.texts[i];
    if (!within(t, window)) out.push_back("outside the window: " + show(t));
    for (size_t j = i + 1; j < d.texts.size(); j++)
      if (!apart(t, d.texts[j])) out.push_back(show(t) + " crosses " + show(d.texts[j]));
    for (const Box& s : d.shapes)
      if (!apart(t, s) && !within(t, s)) out.push_back(show(t) + " crosses the shape " + show(s));
  }
  for (const Box& s : d.shapes)
    if (!within(s, window)) out.push_back("outside the window: " + show(s));
  std::vector<Box> targets;
  for (const ui::Hit& h : hits)
    if (!h.hidden && !h.pointerOnly) targets.push_back({double(h.r.minX), double(h.r.minY), double(h.r.maxX), double(h.r.maxY), {}});
  for (size_t i = 0; i < targets.size(); i++) {
    if (!within(targets[i], window)) out.push_back("target outside the window: " + show(targets[i]));
    for (size_t j = i + 1; j < targets.size(); j++)
      if (!apart(targets[i], targets[j])) out.push_back("target " + show(targets[i]) + " crosses " + show(targets[j]));
  }
  return out;
}

std::string repeated(const std::string& word, size_t length) {
  std::string s;
  while (s.size() < length) s += word;
  s.resize(length);
  return s;
}

// The view of each page with the long names.
View longView(Page page) {
  View v;
  v.accent = ui::rgb(0xf2d21b);  // a yellow accent, with the dark labels
  v.title = repeated("The Extraordinary Adventures of the Mountains ", 116);
  v.msg = repeated("The shortcut could not be written because the folder is read-only. ", 200);
  v.msgTone = Tone::failure;
  v.newTag = "v0.2.0-" + repeated("rc", 60);
  v.allGames = true;
  v.page = page;
  v.gameName = repeated("Harbor Siege Deluxe Edition ", 90);
  v.filesText = repeated("HARBOR.EXE, ", 140);
  v.found = repeated("Found in your Steam library under ", 120);
  v.gameDir = "/home/someone/" + repeated("Games/", 150);
  v.repoDir = "/home/someone/" + repeated("builds/", 150);
  v.note = repeated("This note explains at great length what the build does and needs. ", 600);
  v.hasChoices = true;
  v.gameReady = page == Page::start;
  v.step = 4;
  v.steps = 11;
  v.stepText = repeated("Compiling the recompiled sources of the game ", 200);
  v.elapsed = 3725;
  v.details = true;
  v.input = true;
  v.consoleFocus = true;
  for (int i = 0; i < 14; i++) v.console.push_back(repeated("[ 40%] Building CXX object ", 180));
  std::string launcher = "/b/" + repeated("Harbor Siege The Long Name Of A Launcher ", 120) + ".sh";
  for (int i = 0; i < 13; i++) v.launchers.push_back(launcher);
  v.listFirst = 3;
  v.reason = repeated("The setup ended with exit status 2 after the toolchain failed. ", 500);
  for (int i = 0; i < 40; i++) v.tail.push_back(repeated("error: /a/very/long/path/with/no/spaces/", 150));
  v.hasLog = true;
  for (int i = 0; i < 5; i++) {
    v.choices.push_back({"c" + std::to_string(i), repeated("A choice with a very long label ", 90),
                         repeated("and a note that goes on and on ", 90), i % 2 == 0});
  }
  v.picked = 3;
  v.filters = {"", "n64", "pc"};
  for (int i = 0; i < 41; i++)
    v.games.push_back({repeated("The Extraordinary Adventures of the Mountains Deluxe ", 100), i % 2 ? "pc" : "n64",
                       i % 3 == 0});
  return v;
}

struct Layout : ::testing::TestWithParam<double> {
  std::shared_ptr<ui::Fonts> fonts = testing::loadFonts();
};
INSTANTIATE_TEST_SUITE_P(K, Layout, ::testing::Values(1.0, 1.5, 2.0));

TEST_P(Layout, NothingCrossesAnythingElseOnAnyPageWithLongNames) {
  double k = GetParam();
  const Press press = [](const Action&) {};
  for (Page page : {Page::start, Page::choose, Page::work, Page::done, Page::fail, Page::pick}) {
    for (bool message : {true, false}) {
      SCOPED_TRACE(::testing::Message() << page << (message ? " with a message" : ""));
      View v = longView(page);
      v.k = k;
      if (!message) v.msg.clear();
      ui::testing::Surface s(k, fonts.get());
      ui::Drawing drawn;
      s.f.drawing = &drawn;
      s.f.accent = v.accent;
      PickLayer layer;
      drawFrame(s.f, v, 0, layer, press);
      EXPECT_GT(drawn.texts.size(), 5u);
      std::vector<std::string> found = crossings(drawn, s.hits);
      for (const std::string& c : found) ADD_FAILURE() << c;
    }
  }
}

// The texts drawn for view v at scale k.
std::vector<std::string> drawnTexts(const std::shared_ptr<ui::Fonts>& fonts, View v, double k) {
  v.k = k;
  ui::testing::Surface s(k, fonts.get());
  ui::Drawing drawn;
  s.f.drawing = &drawn;
  PickLayer layer;
  drawFrame(s.f, v, 0, layer, [](const Action&) {});
  std::vector<std::string> out;
  for (const Box& b : drawn.texts) out.push_back(b.text);
  return out;
}

// With names as long as the shipped game's, the start page's sentences are shown whole, and Cancel's
// question promises what "Stop" then says: the finished steps are kept.
TEST_P(Layout, ShippedNamesShownWhole) {
  View start;
  start.page = Page::start;
  start.title = start.gameName = "Zorbo Rodi";
  start.gameReady = true;
  start.found = "Found in your Steam library";
  start.gameDir = "/home/someone/.steam/steam/steamapps/common/Zorbo Rodi";
  start.repoDir = "/home/someone/kiln/zorbo-kiln";
  start.space = "38 GB free";
  std::vector<std::string> texts = drawnTexts(fonts, start, GetParam());
  EXPECT_THAT(texts, ::testing::Contains("The build stays here; your game folder is not changed."));
  EXPECT_THAT(texts, ::testing::Contains(start.space));
  // A warning that the drive is short is the one shown whole.
  start.space = "Only 2.5 GB free: a build needs 4.0 GB.";
  start.spaceShort = true;
  EXPECT_THAT(drawnTexts(fonts, start, GetParam()), ::testing::Contains(start.space));

  View work;
  work.page = Page::work;
  work.title = "Zorbo Rodi";
  work.askStop = true;
  EXPECT_THAT(drawnTexts(fonts, work, GetParam()), ::testing::Contains(::testing::HasSubstr("Finished steps are kept")));
}

TEST(LayoutCheck, FindsACrossingTextAndAShapeOutOfTheWindow) {
  ui::Drawing d;
  d.shapes = {{36, 518, 196, 558, {}}, {0, 0, 900, 96, {}}};
  d.texts = {{40, 530, 120, 548, "inside"}, {40, 20, 300, 55, "title"}};
  EXPECT_TRUE(crossings(d).empty());
  d.texts.push_back({36, 548, 400, 565.5, "message"});  // over the button's bottom
  d.shapes.push_back({850, 200, 910, 240, {}});
  std::vector<ui::Hit> hits(2);
  hits[0].r = {36, 196, 456, 254};
  hits[1].r = {36, 250, 456, 308};  // a Play button over the one above it
  std::vector<std::string> found = crossings(d, hits);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NE(found[0].find("\"message\" crosses the shape"), std::string::npos) << found[0];
  EXPECT_NE(found[1].find("outside the window"), std::string::npos) << found[1];
  EXPECT_NE(found[2].find("target [36,196"), std::string::npos) << found[2];
}

}  // namespace
}  // namespace kiln::app

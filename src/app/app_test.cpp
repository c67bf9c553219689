#include "app/app.h"
#include "app/app_testing.h"
#include "app/program_info.h"

#include <gtest/gtest.h>

namespace kiln::app {
namespace {

using testing::FakeWindow;
using testing::loadFonts;

TEST(Later, RunsInOrderAndWhatItQueuesWaitsForTheNextTick) {
  App a(nullptr);
  std::vector<int> ran;
  a.queue([&] { ran.push_back(1); });
  a.queue([&] {
    ran.push_back(2);
    a.queue([&] { ran.push_back(4); });
  });
  a.queue([&] { ran.push_back(3); });
  ASSERT_TRUE(a.Update());
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(a.Update());
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(testing::scene(a).ticks, 2);
}

struct ClickFixture : ::testing::Test {
  App a{nullptr};
  FakeWindow screen;
  std::vector<std::string> fired;

  void SetUp() override { a.attach(&screen); }
  // Registers targets as a Draw would.
  void target(const std::string& name, ui::Rect r) {
    testing::scene(a).targets.push_back({r, [this, name] { fired.push_back(name); }});
  }
  // One tick with the presses queued on the screen.
  void tick() {
    a.Layout(900, 580);
    ASSERT_TRUE(a.Update());
  }
};

TEST_F(ClickFixture, EdgesOfATarget) {
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {
      {100, 50, true},   // left-top corner
      {199, 89, true},   // last pixel inside
      {200, 60, false},  // right edge
      {150, 90, false},  // bottom edge
      {99, 60, false},
  };
  for (const Case& c : cases) {
    testing::scene(a).targets.clear();
    fired.clear();
    target("b", {100, 50, 200, 90});
    screen.press(c.x, c.y);
    tick();
    EXPECT_EQ(fired.size(), c.hit ? 1u : 0u) << c.x << "," << c.y;
  }
}

TEST_F(ClickFixture, FirstRegisteredWinsAnOverlap) {
  target("first", {0, 0, 100, 100});
  target("second", {50, 50, 150, 150});
  screen.press(60, 60);
  tick();
  EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
}

TEST_F(ClickFixture, NoTargetsInTheFirstTick) {
  // Targets registered "by a Draw" only count from the tick after it; before any Draw the list is empty.
  screen.press(10, 10);
  ASSERT_TRUE(a.Update());
  EXPECT_TRUE(testing::scene(a).hits.empty());
  EXPECT_TRUE(fired.empty());
}

// Presses come from the window's button events: each counts once, at the point where it went down,
// however short it was and wherever the pointer is when the tick comes.
TEST_F(ClickFixture, EveryPressOfATickCountsOnceWhereItHappened) {
  target("a", {0, 0, 100, 100});
  target("b", {200, 0, 300, 100});
  screen.press(10, 10);
  screen.x = 250;  // the pointer moved on before the tick
  tick();
  EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
  tick();  // nothing new happened: nothing repeats
  EXPECT_EQ(fired.size(), 1u);

  // Two presses in one tick are two; the second meets the targets of the frame after the first.
  fired.clear();
  screen.press(10, 10);
  screen.press(210, 10);
  tick();
  EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
  tick();
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));

  // A press that misses takes nothing away from the one after it in the same tick.
  fired.clear();
  screen.press(150, 10);
  screen.press(210, 10);
  tick();
  EXPECT_EQ(fired, (std::vector<std::string>{"b"}));
}

TEST_F(ClickFixture, PointerIsConvertedAtScale) {
  screen.k = 1.5;
  target("miss", {101, 51, 102, 52});
  target("hit", {100, 50, 101, 51});
  screen.press(151.9, 76.2);
  tick();
  EXPECT_EQ(fired, (std::vector<std::string>{"hit"}));
  EXPECT_EQ(logicalPoint(151, 76, 1.5), std::make_pair(100, 50));
  EXPECT_EQ(logicalPoint(1999, 0, 2), std::make_pair(999, 0));
}

TEST_F(ClickFixture, ClickUsesTargetsOfTheScreenShownBefore) {
  // A queued function changes the screen in the same tick as the press; the press still goes to the
  // targets the last Draw registered.
  target("old", {0, 0, 100, 100});
  a.queue([this] {
    testing::scene(a).page = Page::fail;
    fired.push_back("queued");
  });
  screen.press(10, 10);
  tick();
  EXPECT_EQ(fired, (std::vector<std::string>{"queued", "old"}));
}

TEST_F(ClickFixture, CursorFollowsHover) {
  testing::scene(a).hovering = true;
  tick();
  EXPECT_TRUE(screen.hand);
  testing::scene(a).hovering = false;
  tick();
  EXPECT_FALSE(screen.hand);
}

TEST_F(ClickFixture, ClosingEndsTheLoop) {
  screen.in.closing = true;
  EXPECT_FALSE(a.Update());
  App b(nullptr);
  testing::scene(b).quitting = true;
  EXPECT_FALSE(b.Update());
}

TEST(Layout, SurfaceSizeIsTruncatedDevicePixels) {
  App a(nullptr);
  FakeWindow s;
  s.k = 1.25;
  a.attach(&s);
  EXPECT_EQ(a.Layout(900, 580), std::make_pair(1125, 725));
  s.k = 1.33;
  EXPECT_EQ(a.Layout(900, 580), std::make_pair(1197, 771));
  EXPECT_EQ(a.scale(), 1.33);
}

TEST(UpdateCheck, AskedOnlyForReleaseBuildsOfOneGameWithoutTheTour) {
  EXPECT_TRUE(updateCheckAllowed("v0.1.0", "", false));
  EXPECT_FALSE(updateCheckAllowed("dev", "", false));
  EXPECT_FALSE(updateCheckAllowed("", "", false));
  EXPECT_FALSE(updateCheckAllowed("v0.1.0", "shots", false));
  EXPECT_FALSE(updateCheckAllowed("v0.1.0", "", true));
}

}  // namespace
}  // namespace kiln::app

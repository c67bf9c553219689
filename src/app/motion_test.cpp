// The work page's highlight and the desktop's animation setting, read through a fake settings portal on
// a private session bus.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_testing.h"
#include "support/fakebus.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using kiln::testing::FakeDesktop;
using kiln::testing::FakeDesktopOptions;
using kiln::testing::PrivateBus;

bool eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 2000; i++) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

TEST(ReducedMotion, TheHighlightStandsStillWhileTheDesktopAsksForIt) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  FakeDesktopOptions o;
  o.settings = true;
  o.values = {{"org.gnome.desktop.interface", "enable-animations", false}};
  FakeDesktop desktop(bus.address(), o);
  ASSERT_TRUE(desktop.ready());

  std::shared_ptr<ui::Fonts> fonts = testing::loadFonts();
  testing::ManualClock clock;
  App a{fonts, Seams{&clock}};
  testing::FakeWindow win;
  a.attach(&win);
  testing::scene(a).manifest.Title = "Zorbo Rodi";
  testing::scene(a).page = Page::work;
  a.run().edit([&](Run::State& r) {
    r.con.reset("Getting the kiln's source");
    r.con.out("[3/12] Compiling\n");
    r.start = clock.steady();
  });
  // Whether a tick with nothing else changed repaints the highlight.
  auto sweeps = [&] {
    a.needsDraw(a.view());
    return a.needsDraw(a.view()) == App::Repaint::highlight;
  };
  // The bar's pixels (logical rows 194 to 212, its whole length) in the frame of this counter.
  auto bar = [&](int64_t frame) {
    testing::scene(a).ticks = frame;
    ui::testing::Surface s(1, fonts.get());
    a.paint(s.surface, a.view(), 0, 580);
    std::vector<ui::Color> px;
    for (int y = 194; y < 212; y++)
      for (int x = 30; x < 870; x++) px.push_back(s.at(x, y));
    return px;
  };
  ASSERT_TRUE(sweeps()) << "the highlight stands still before the setting is known";

  a.followMotion();
  ASSERT_TRUE(eventually([&] { return !sweeps(); })) << "the portal's setting was not followed";
  EXPECT_EQ(bar(0), bar(45));

  desktop.changeSetting({"org.gnome.desktop.interface", "enable-animations", true});
  ASSERT_TRUE(eventually(sweeps)) << "the portal's change was not followed";
  EXPECT_NE(bar(0), bar(45));
  a.attach(nullptr);
}

}  // namespace
}  // namespace kiln::app

// The session-bus clients against fake services on a private bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/fakebus.h"
#include "sys/attention.h"
#include "sys/awake.h"
#include "sys/motion.h"
#include "sys/portal.h"
#include "sys/text_scale.h"

namespace kiln::sys {
namespace {

using kiln::testing::FakeDesktop;
using kiln::testing::FakeDesktopOptions;
using kiln::testing::FakeSetting;
using kiln::testing::PrivateBus;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;

TEST(FileURI, LocalPaths) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/you/Zorbo%20Rodi", "/home/you/Zorbo Rodi"},
      {"file://localhost/srv/games/", "/srv/games/"},
      {"file:///%e2%80%94/%25", "/\xe2\x80\x94/%"},
      {"file:///", "/"},
      {"file://server/share", std::nullopt},
      {"file:relative", std::nullopt},
      {"https:///games", std::nullopt},
      {"file:///bad%2", std::nullopt},
      {"file:///bad%zz", std::nullopt},
      {"file:///nul%00byte", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(pathFromFileURI(c.uri), c.path);
  }
}

struct BusTest : ::testing::Test {
  PrivateBus bus;
  void SetUp() override { ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start"; }
};

// The portal's inhibit request while an Awake lives, closed when it goes; two at once are two requests.
TEST_F(BusTest, AwakeHoldsThePortalsInhibitUntilItGoes) {
  FakeDesktopOptions o;
  o.inhibit = true;
  FakeDesktop desktop(bus.address(), o);
  ASSERT_TRUE(desktop.ready());
  {
    Awake first("Building Zorbo Rodi");
    EXPECT_TRUE(first.held());
    {
      Awake second("Building Iron Tide");
      auto calls = desktop.inhibitCalls();
      ASSERT_EQ(calls.size(), 2u);
      EXPECT_EQ(calls[0].window, "");
      EXPECT_EQ(calls[0].flags, 4u);  // suspend
      EXPECT_EQ(calls[0].reason, "Building Zorbo Rodi");
      EXPECT_EQ(calls[1].reason, "Building Iron Tide");
      EXPECT_NE(calls[0].handle, calls[1].handle);
      EXPECT_FALSE(calls[0].closed);
      EXPECT_FALSE(calls[1].closed);
    }
    auto calls = desktop.inhibitCalls();
    EXPECT_FALSE(calls[0].closed);
    EXPECT_TRUE(calls[1].closed);
  }
  EXPECT_TRUE(desktop.inhibitCalls()[0].closed);
}

TEST_F(BusTest, PortalAnswers) {
  struct Case {
    const char* what;
    uint32_t response;
    std::vector<std::string> uris;
    std::optional<std::string> folder;
  } cases[] = {
      {"chosen", 0, {"file:///games/Zorbo%20Rodi"}, "/games/Zorbo Rodi"},
      {"cancelled", 1, {}, std::nullopt},
      {"ended otherwise", 2, {}, std::nullopt},
      {"chosen, but not a local folder", 0, {"sftp://host/games"}, std::nullopt},
      {"chosen, but no uris", 0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDesktopOptions o;
    o.portal = true;
    o.response = c.response;
    o.uris = c.uris;
    FakeDesktop portal(bus.address(), o);
    ASSERT_TRUE(portal.ready());
    auto got = portalFolder("Where to build it");
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(*got, c.folder);
    auto calls = portal.openFileCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Where to build it");
    EXPECT_EQ(calls[0].parent, "");
    EXPECT_TRUE(calls[0].directory);
    EXPECT_TRUE(calls[0].modal);
  }
}

TEST_F(BusTest, NoPortalToAsk) {
  auto none = portalFolder("x");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text().rfind("no desktop portal: ", 0), 0u) << none.error().text();

  FakeDesktopOptions o;
  o.portal = true;
  o.portalVersion = 2;
  FakeDesktop old(bus.address(), o);
  ASSERT_TRUE(old.ready());
  auto tooOld = portalFolder("x");
  ASSERT_FALSE(tooOld.ok());
  EXPECT_EQ(tooOld.error().text(), "no desktop portal: version 2 of its file chooser picks no folders");
  EXPECT_TRUE(old.openFileCalls().empty());
}

// The settings portal's answers, from a portal with ReadOne and from an older one with Read alone.
TEST_F(BusTest, DesktopSettingsThroughThePortal) {
  const FakeSetting animate{"org.gnome.desktop.interface", "enable-animations", true};
  const FakeSetting still{"org.gnome.desktop.interface", "enable-animations", false};
  const FakeSetting larger{"org.gnome.desktop.interface", "text-scaling-factor", 1.5};
  struct Case {
    const char* what;
    bool portal;
    std::vector<FakeSetting> values;
    std::optional<bool> reduced;
    double textScale;
  } cases[] = {
      {"animations off", true, {still}, true, 1},
      {"animations on, a larger text", true, {animate, larger}, false, 1.5},
      {"neither setting", true, {}, std::nullopt, 1},
      {"settings of the wrong type",
       true,
       {{still.group, still.key, 0.0}, {larger.group, larger.key, true}},
       std::nullopt,
       1},
      {"no portal", false, {}, std::nullopt, 1},
  };
  for (uint32_t version : {1u, 2u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
      FakeDesktopOptions o;
      o.settings = c.portal;
      o.settingsVersion = version;
      o.values = c.values;
      o.notifications = !c.portal;  // something on the bus, for FakeDesktop to be ready
      FakeDesktop desktop(bus.address(), o);
      ASSERT_TRUE(desktop.ready());
      EXPECT_EQ(reducedMotion(), c.reduced);
      EXPECT_DOUBLE_EQ(systemTextScale(), c.textScale);
    }
  }
}

// Following the animation setting: its first value, then each change of it the portal signals.
TEST_F(BusTest, ReducedMotionFollowsTheSetting) {
  FakeDesktopOptions o;
  o.settings = true;
  o.values = {{"org.gnome.desktop.interface", "enable-animations", true}};
  FakeDesktop desktop(bus.address(), o);
  ASSERT_TRUE(desktop.ready());
  std::mutex mu;
  std::vector<bool> seen;
  auto seenNow = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return seen;
  };
  auto waitFor = [&](size_t n) {
    for (int i = 0; i < 2000 && seenNow().size() < n; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return seenNow();
  };
  followReducedMotion([&](bool reduced) {
    std::lock_guard<std::mutex> lock(mu);
    seen.push_back(reduced);
    return true;
  });
  EXPECT_EQ(waitFor(1), std::vector<bool>{false});
  desktop.changeSetting({"org.gnome.desktop.interface", "text-scaling-factor", 1.25});  // another setting
  desktop.changeSetting({"org.gnome.desktop.interface", "enable-animations", false});
  EXPECT_EQ(waitFor(2), (std::vector<bool>{false, true}));
  desktop.changeSetting({"org.gnome.desktop.interface", "enable-animations", true});
  EXPECT_EQ(waitFor(3), (std::vector<bool>{false, true, false}));
  // The same signal from a program that is not the portal is not taken: the portal's next one is.
  std::string spoof = "dbus-send --bus='" + bus.address() +
                      "' --type=signal /org/freedesktop/portal/desktop "
                      "org.freedesktop.portal.Settings.SettingChanged string:org.gnome.desktop.interface "
                      "string:enable-animations variant:boolean:false";
  ASSERT_EQ(std::system(spoof.c_str()), 0);
  desktop.changeSetting({"org.gnome.desktop.interface", "enable-animations", true});
  EXPECT_EQ(waitFor(4), (std::vector<bool>{false, true, false, false}));
}

TEST_F(BusTest, NotificationCarriesTheNameTheIconAndItsPixels) {
  FakeDesktopOptions o;
  o.notifications = true;
  FakeDesktop service(bus.address(), o);
  ASSERT_TRUE(service.ready());
  Sender from{"Zorbo Rodi", "zorbo-kiln", 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  auto id = sendNotification(from, "Zorbo Rodi is ready to play");
  ASSERT_TRUE(id.ok()) << id.error().text();
  EXPECT_EQ(*id, 1u);
  auto calls = service.notifyCalls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& n = calls[0];
  EXPECT_EQ(n.app, "Zorbo Rodi");
  EXPECT_EQ(n.icon, "zorbo-kiln");
  EXPECT_EQ(n.summary, "Zorbo Rodi is ready to play");
  EXPECT_EQ(n.body, "");
  EXPECT_EQ(n.replaces, 0u);
  EXPECT_EQ(n.timeout, -1);
  EXPECT_TRUE(n.actions.empty());
  EXPECT_EQ(n.desktopEntry, "zorbo-kiln");
  EXPECT_EQ(n.width, 2);
  EXPECT_EQ(n.height, 2);
  EXPECT_EQ(n.rowstride, 8);
  EXPECT_TRUE(n.alpha);
  EXPECT_EQ(n.bits, 8);
  EXPECT_EQ(n.channels, 4);
  EXPECT_EQ(n.pixels, from.iconRGBA);
}

// The progress on the dock's entry: its object and desktop entry, each value as the dock receives it,
// and the progress hidden when the window's attention goes with it still shown.
TEST_F(BusTest, ProgressOnTheDocksEntry) {
  FakeDesktopOptions o;
  o.dock = true;
  FakeDesktop dock(bus.address(), o);
  ASSERT_TRUE(dock.ready());
  auto updatesSoon = [&](size_t n) {
    for (int i = 0; i < 2000 && dock.launcherEntryUpdates().size() < n; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return dock.launcherEntryUpdates();
  };
  struct Shown {
    std::optional<double> progress;
    std::optional<bool> visible;
    bool operator==(const Shown&) const = default;
  };
  auto shown = [](const std::vector<kiln::testing::LauncherEntryUpdate>& updates) {
    std::vector<Shown> out;
    for (const auto& u : updates) {
      EXPECT_EQ(u.path, "/com/canonical/unity/launcherentry/zorbo_kiln_desktop");
      EXPECT_EQ(u.uri, "application://zorbo-kiln.desktop");
      out.push_back({u.progress, u.visible});
    }
    return out;
  };
  {
    Attention window(nullptr, Sender{"Zorbo Rodi", "zorbo-kiln", 0, {}});
    window.progress(true, 0, 0);
    updatesSoon(1);
    window.progress(true, 250, 1000);
    updatesSoon(2);
    window.progress(false, 0, 0);
    EXPECT_EQ(shown(updatesSoon(3)), (std::vector<Shown>{{0.0, true}, {0.25, true}, {std::nullopt, false}}));
    window.progress(true, 1, 2);
    updatesSoon(4);
  }
  EXPECT_EQ(shown(updatesSoon(5)),
            (std::vector<Shown>{
                {0.0, true}, {0.25, true}, {std::nullopt, false}, {0.5, true}, {std::nullopt, false}}));
}

TEST(Notification, WithoutASessionBus) {
  TempDir tmp;
  std::string dead = "unix:path=" + (tmp / "no-bus");
  ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", dead.c_str());
  auto id = sendNotification(Sender{"Zorbo Rodi", "zorbo-kiln", 0, {}}, "x");
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error().text().rfind("no session bus: ", 0), 0u) << id.error().text();
}

}  // namespace
}  // namespace kiln::sys

// The session-bus clients against fake services on a private bus.
#include <gtest/gtest.h>

#include "support/fakebus.h"
#include "sys/attention.h"
#include "sys/awake.h"
#include "sys/portal.h"

namespace kiln::sys {
namespace {

using kiln::testing::FakeDesktop;
using kiln::testing::FakeDesktopOptions;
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

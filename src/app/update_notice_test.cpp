#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/embedded.h"
#include "app/program_info.h"
#include "support/codehost.h"
#include "support/files.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using testing::FakeWindow;
using testing::loadFonts;

using kiln::testing::CodeHost;
using kiln::testing::readFile;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using ui::testing::Surface;

// Polls for about 10 s at most (2000 waits of 5 ms). The condition is evaluated once more for the
// result, even after it held, so it must be repeatable.
bool eventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 2000 && !cond(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return cond();
}

// Appends each address it is asked to open to the file "opened" beside it.
const char* fakeOpen = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
printf '%s\n' "$1" >>"$(dirname "$0")/opened"
)sh";

TEST(UpdateCheck, StoresTheNewerTagAndPageUnderTheLock) {
  CodeHost host;
  // The draft comes first in the list, so v0.2.0 is the right answer only if drafts are passed
  // over.
  host.releases("quillon/zorbo-kiln",
                R"([{"tag_name": "v0.3.0-rc", "draft": true},
                    {"tag_name": "v0.2.0", "html_url": "https://example.org/zorbo/v0.2.0"}])");
  App a(nullptr);
  testing::scene(a).manifest.Repo = "quillon/zorbo-kiln";
  a.startUpdateCheck();
  // Waits for the tag alone, yet the page is read right after it: the two must become visible
  // together.
  ASSERT_TRUE(eventually([&] { return !a.newRelease().tag.empty(); }));
  EXPECT_EQ(a.newRelease().tag, "v0.2.0");
  EXPECT_EQ(a.newRelease().url, "https://example.org/zorbo/v0.2.0");
  EXPECT_EQ(host.requests(), (std::vector<std::string>{"/repos/quillon/zorbo-kiln/releases?per_page=5"}));
}

struct Notice : ::testing::Test {
  TempDir tmp;
  // The search path holds nothing but the fake opener's folder, which is why the script sets its
  // own PATH before it calls dirname. tmp must be declared above this member, whose initializer
  // uses it.
  ScopedEnv path{"PATH", (tmp / "bin").c_str()};
  std::shared_ptr<ui::Fonts> fonts =
      *ui::Fonts::load(embedded::fontRegular(), embedded::fontBold(), embedded::fontMono());
  App a{fonts};
  FakeWindow screen;

  void SetUp() override {
    writeFile(tmp / "bin/xdg-open", fakeOpen, 0755);
    a.attach(&screen);
    testing::scene(a).manifest.Title = "Zorbo Rodi";
    testing::scene(a).manifest.Repo = "quillon/zorbo-kiln";
  }
  // screen is declared after a and so destroyed before it; detaching keeps a from holding a dead
  // window.
  void TearDown() override { a.attach(nullptr); }

  // The header targets (y 50 to 80) of one Draw.
  std::vector<ui::Rect> header() {
    Surface s(1, fonts.get());
    a.Draw(s.surface);
    std::vector<ui::Rect> out;
    for (const ui::Hit& h : a.targets())
      if (h.r.minY == 50 && h.r.maxY == 80) out.push_back(h.r);
    return out;
  }
  // Needs a rectangle from a fresh header() call. The pointer is then parked off the targets and a
  // second tick run, so no hover carries over. A failed ASSERT here leaves only this helper, not
  // the calling test.
  void press(const ui::Rect& r) {
    screen.press(r.minX + 2, r.minY + 2);
    ASSERT_TRUE(a.Update());
    screen.x = screen.y = -100;
    ASSERT_TRUE(a.Update());
  }
};

TEST_F(Notice, ButtonShowsOnlyWithANewTagAndOpensOnlySafePages) {
#ifdef _WIN32
  GTEST_SKIP() << "pages open through xdg-open here, which the test replaces; Windows uses rundll32";
#endif
  EXPECT_TRUE(header().empty());

  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"http://example.org/zorbo/v0.2.0", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.org/a b", false},
      {"", false},
      {"https://example.org@elsewhere.example/zorbo/v0.2.0", false},
      {"http://127.0.0.1:8080/zorbo/v0.2.0", false},  // not the code host's web host
      {"https://example.org/zorbo/v0.2.0", true},
  };
  app::testing::seams(a).hosts.web = "https://example.org/";
  std::multiset<std::string> want;
  // Each opened address adds its length and the newline the script prints: the one accepted page,
  // 32 characters, makes 33 bytes.
  size_t wantBytes = 0;
  for (const Case& c : cases) {
    a.offerRelease("v0.2.0", c.url);
    auto targets = header();
    // The button appears even for a page that will be refused; the refusal shows only when it is
    // pressed.
    ASSERT_EQ(targets.size(), 1u) << c.url;
    EXPECT_EQ(targets[0].maxX, 864);
    press(targets[0]);
    if (c.opens) {
      want.insert(c.url);
      wantBytes += std::strlen(c.url) + 1;
    }
  }
  // The refused pages were pressed first, so a wrongly opened one would be in the file by now. Each
  // opener runs detached, so two pressed one after the other may write in either order.
  ASSERT_TRUE(eventually([&] { return readFile(tmp / "bin/opened").size() >= wantBytes; }));
  std::multiset<std::string> opened;
  std::istringstream lines(readFile(tmp / "bin/opened"));
  for (std::string line; std::getline(lines, line);) opened.insert(line);
  EXPECT_EQ(opened, want);
}

TEST_F(Notice, UpdateButtonAndAllGamesNeverShowTogether) {
  // One game: the notice, never "All games".
  a.offerRelease("v0.2.0", "https://example.org/zorbo/v0.2.0");
  for (Page s : {Page::start, Page::done, Page::fail, Page::choose}) {
    testing::scene(a).page = s;
    auto targets = header();
    ASSERT_EQ(targets.size(), 1u) << s;
    EXPECT_NE(targets[0].minX, 734) << s;
  }

  // All games: no update check runs, so only "All games" can show.
  ScopedEnv home{kiln::testing::kHomeVariable, (tmp / "home").c_str()};
  ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  auto all = App::newApp(true);
  ASSERT_TRUE(all.ok()) << all.error().text();
  // Both calls pass the same version and empty string, so only the all-games flag can account for
  // the different answers.
  EXPECT_FALSE(updateCheckAllowed(version(), "", (*all)->allGames()));
  EXPECT_TRUE(updateCheckAllowed(version(), "", a.allGames()));
}

}  // namespace
}  // namespace kiln::app

// A user who looks at another window: a notification when the build ends, the step counter on the
// window's progress display while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/app_testing.h"
#include "run_fixture.h"

namespace kiln::testing {
namespace {

using Progress = app::testing::FakeWindow::Progress;

// Runs builds with a fake window attached to the app, so that a test can set the window's focus
// through screen.in and afterwards read what reached the window from screen.notices and
// screen.progressShown.
struct NoticeTest : RunFixture {
  app::testing::FakeWindow screen;
  void SetUp() override {
    RunFixture::SetUp();
    a.attach(&screen);
  }
  // screen is a member of this fixture and is destroyed before the base class's a, so it is
  // detached first and a keeps no pointer to it.
  void TearDown() override { a.attach(nullptr); }
};

TEST_F(NoticeTest, AnEndWhileTheWindowHasNoFocus) {
  struct Case {
    const char* what;
    const char* setup;
    bool focused;
    std::vector<std::string> notices;
  } cases[] = {
      {"done, looking elsewhere", goodSetup, false, {"Demo is ready to play"}},
      {"failed, looking elsewhere", "#!/bin/sh\nexit 3\n", false, {"The Demo build stopped"}},
      {"done, looking at the window", goodSetup, true, {}},
      {"failed, looking at the window", "#!/bin/sh\nexit 3\n", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one dest; what the previous build left there must not carry over into the
    // next.
    std::filesystem::remove_all(dest);
    serveProject(c.setup);
    // The list grows across builds; uncleared, the second case would also see the first one's
    // notice.
    screen.notices.clear();
    screen.in.focused = c.focused;
    buildAndWait(demo());
    EXPECT_EQ(screen.notices, c.notices);
  }
}

TEST_F(NoticeTest, ACancelledRunSendsNothing) {
  serveProject("#!/bin/sh\necho '[1/2] Waiting'\nsleep 300\n");
  // Unfocused, a finished or failed build does notify, so an empty list here is down to the
  // cancel.
  screen.in.focused = false;
  start(demo());
  // Waits until the setup has announced step 1, so that the cancel meets a running setup; 0 means
  // it never got there.
  ASSERT_NE(setupPidAtStep(1), 0);
  a.cancel();
  waitForOutcome();
  EXPECT_TRUE(screen.notices.empty());
}

TEST_F(NoticeTest, TheStepCounterFollowsTheRun) {
  serveProject(
      "#!/bin/sh\necho '[1/2] One'\nsleep 0.3\necho '[2/2] Two'\nsleep 0.3\n"
      "printf '#!/bin/sh\\n' > Demo.sh\n");
  buildAndWait(demo());
  a.Update();
  // Stops the test here if nothing was recorded, since front() and back() need a non-empty list.
  ASSERT_FALSE(screen.progressShown.empty());
  EXPECT_EQ(screen.progressShown.front(), (Progress{true, 0, 0}));  // downloading: no count yet
  EXPECT_EQ(screen.progressShown.back(), (Progress{false, 0, 0}));
  auto has = [&](Progress p) {
    return std::find(screen.progressShown.begin(), screen.progressShown.end(), p) !=
           screen.progressShown.end();
  };
  // The bar's fraction in thousandths: step 1 of 2 starts at 0, step 2 at a half.
  EXPECT_TRUE(has({true, 0, 1000}));
  EXPECT_TRUE(has({true, 500, 1000}));
  // Compares neighbours only: a value may come back later, but not twice in a row.
  for (size_t i = 1; i < screen.progressShown.size(); i++)
    EXPECT_NE(screen.progressShown[i], screen.progressShown[i - 1]) << "only changes are passed on";
}

}  // namespace
}  // namespace kiln::testing

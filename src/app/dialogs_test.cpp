/*
 * These tests open folder dialogs through the App and follow the answer back to the continuation
 * or the message line. A shell script stands in for zenity and kdialog, steered by files named
 * after the dialog's title, and a fake desktop on a private bus plays the portal. Dialogs run on
 * background tasks, so a test must keep calling Update until the answer arrives, and where nothing
 * should arrive it lets enough time pass before it checks. The base fixture holds these helpers,
 * and the portal and game-choice fixtures build on it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "app/app.h"
#include "app/app_testing.h"
#include "support/fakebus.h"
#include "support/files.h"
#include "sys/strings.h"

namespace kiln::app {
namespace {

using kiln::testing::exists;
using kiln::testing::FakeDesktop;
using kiln::testing::FakeDesktopOptions;
using kiln::testing::PrivateBus;
using kiln::testing::readFile;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;

// A fake folder dialog, told apart by its title. It records how it was run in ran-TITLE (its own name,
// each argument, then PICK_TITLE), waits while hold-TITLE exists, prints answer-TITLE and exits with the
// number in status-TITLE (0 without one).
const char* fakeDialog = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
d=$(dirname "$0")
t=$PICK_TITLE
{ basename "$0"; for a in "$@"; do printf '%s\n' "$a"; done; printf 'PICK_TITLE=%s\n' "$t"; } >"$d/ran.part-$t"
mv "$d/ran.part-$t" "$d/ran-$t"
while [ -e "$d/hold-$t" ]; do sleep 0.02; done
[ -e "$d/answer-$t" ] && cat "$d/answer-$t"
exit "$(cat "$d/status-$t" 2>/dev/null || echo 0)"
)sh";

// The session bus variable exists before any test starts a dialog task. Tests then only replace its
// value: adding a variable reallocates the environment, under the feet of an earlier test's dialog task
// that may still be reading it.
struct BusVariable : ::testing::Environment {
  // The last argument, 0, leaves a value that is already set as it is.
  void SetUp() override { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kiln-test-bus", 0); }
};
// Registering during static initialization puts this SetUp ahead of the first test. The framework
// takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const busVariable =
    ::testing::AddGlobalTestEnvironment(new BusVariable);

// The environment members stand before the App so that it is constructed with them in place, and
// it is destroyed before they are.
struct DialogTest : ::testing::Test {
  TempDir tmp;
  std::string bin = tmp / "bin";
  ScopedEnv home{"HOME", (tmp / "home").c_str()};
  ScopedEnv path{"PATH", bin.c_str()};  // the fakes only: a dialog installed on this machine never shows
  // No socket is made at this path, so asking the portal fails and the dialog programs get their
  // turn.
  std::string noBus = "unix:path=" + (tmp / "no-bus");
  ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", noBus.c_str()};  // nor does this desktop's portal
  App a{nullptr};
  std::vector<std::string> got;  // what reached pickFolder's continuation, in order

  void SetUp() override {
    testing::scene(a).manifest.Repo = "owner/zorbo-kiln";
    testing::scene(a).manifest.Play = "*.sh";
    testing::scene(a).manifest.Game.Name = "Zorbo Rodi";
    testing::scene(a).manifest.Game.Files = {"ZORBO.EXE"};
    install("zenity");
  }

  void install(const std::string& tool) { writeFile(bin + "/" + tool, fakeDialog, 0755); }
  // The title is part of the file names, so dialogs with different titles can be open together
  // without sharing answers. For the same reason a title here must not contain a slash.
  void answer(const std::string& title, const std::string& output, int status = 0) {
    writeFile(bin + "/answer-" + title, output);
    writeFile(bin + "/status-" + title, std::to_string(status));
  }
  void pick(const std::string& title) {
    a.pickFolder(title, [this](std::string p) { got.push_back(std::move(p)); });
  }

  // Runs ticks until cond holds; false when it does not within a generous bound.
  bool until(const std::function<bool()>& cond) {
    for (int i = 0; i < 3000; i++) {
      // Answers are queued by the background task and handed over during ticks, so waiting without
      // Update would never see one.
      a.Update();
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // How the dialog titled title was started, once it has.
  std::vector<std::string> ran(const std::string& title) {
    // The script renames its finished record to this name, so a file that exists is complete.
    std::string file = bin + "/ran-" + title;
    if (!until([&] { return exists(file); })) return {};
    auto lines = split(readFile(file), '\n');
    // The text ends in a newline, so the split leaves an empty last element, which is dropped.
    lines.pop_back();
    return lines;
  }
  // After the dialog titled title has run: a second dialog is opened and its answer awaited; when it
  // arrives, anything the first one would have handed over has had ample time to arrive too.
  void settle(const std::string& title) {
    // The first dialog must have started before the second is opened, or the second's answer would
    // say nothing about it.
    ASSERT_FALSE(ran(title).empty());
    answer("sentinel", "/sentinel\n");
    a.pickFolder("sentinel", [this](std::string p) { got.push_back("sentinel " + p); });
    ASSERT_TRUE(until([&] { return !got.empty() && got.back() == "sentinel /sentinel"; }));
    // With the sentinel's own answer taken off, got holds just what the first dialog handed over,
    // and the caller can check that it is empty.
    got.pop_back();
  }
};

TEST_F(DialogTest, AnswerIsTrimmed) {
  // White space is cut from both ends and then trailing slashes and backslashes, so
  // "/games/zorbo/\//" gives "/games/zorbo"; the space inside "/games/ zorbo rodi" stays. A lone
  // "/" or "\" is kept as it is, but "//" counts as no answer. The last case prints a good path
  // with status 1, and the status decides.
  struct Case {
    const char* output;
    int status;
    std::optional<std::string> path;  // nullopt: the continuation is not called
  } cases[] = {
      {"/games/zorbo\n", 0, "/games/zorbo"},
      {"/games/zorbo/\n", 0, "/games/zorbo"},
      {"/games/zorbo/\\//\n", 0, "/games/zorbo"},
      {"  \t/games/ zorbo rodi \n", 0, "/games/ zorbo rodi"},
      {" /games/zorbo/ \n", 0, "/games/zorbo"},
      {"D:\\\r\n", 0, "D:"},
      {"/\n", 0, "/"},
      {"\\", 0, "\\"},
      {"//\n", 0, std::nullopt},
      {" \n\n", 0, std::nullopt},
      {"", 1, std::nullopt},
      {"/games/zorbo\n", 1, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A title of its own gives each case fresh files, so the record of an earlier dialog cannot be
    // taken for this one's.
    std::string title = "case " + std::to_string(n++);
    SCOPED_TRACE(title + ": " + c.output);
    got.clear();
    answer(title, c.output, c.status);
    pick(title);
    if (c.path) {
      ASSERT_TRUE(until([&] { return !got.empty(); }));
      EXPECT_EQ(got, std::vector<std::string>{*c.path});
    } else {
      // A missing answer cannot be waited for directly, so a second dialog marks the time by which
      // it would have come.
      settle(title);
      EXPECT_TRUE(got.empty()) << got.front();
    }
  }
}

TEST_F(DialogTest, ZenityGetsTheTitleAsOneArgument) {
  // Quotes, a variable, a semicolon and backticks would all change if the title passed through a
  // shell.
  std::string title = "Pick \"it\" $HOME; `true` it's";
  answer(title, "/x\n");
  pick(title);
  EXPECT_EQ(ran(title), (std::vector<std::string>{"zenity", "--file-selection", "--directory",
                                                  "--title=" + title, "PICK_TITLE=" + title}));
  // Waiting for the answer lets the dialog task hand over before the fixture it refers to is
  // destroyed.
  ASSERT_TRUE(until([&] { return !got.empty(); }));
}

TEST_F(DialogTest, KdialogWhenZenityIsMissing) {
  std::remove((bin + "/zenity").c_str());
  install("kdialog");
  // Status 1 is a cancelled dialog, so the build folder is not changed and the test is only about
  // how kdialog is started.
  answer("Where to build it", "", 1);
  a.chooseRoot();
  // The folder argument is the home folder: the dialog programs are given the title but not the
  // start folder that chooseRoot passes.
  EXPECT_EQ(ran("Where to build it"),
            (std::vector<std::string>{"kdialog", "--getexistingdirectory", tmp / "home", "--title",
                                      "Where to build it", "PICK_TITLE=Where to build it"}));
  settle("Where to build it");
}

TEST_F(DialogTest, WithoutAnyDialogTheMessageSaysWhatToInstall) {
  // The folder is never created, so neither program is found on the PATH.
  ScopedEnv none("PATH", (tmp / "empty").c_str());
  testing::scene(a).state.Game = "/before";
  a.chooseGame();
  ASSERT_TRUE(until([&] { return !a.message().empty(); }));
  EXPECT_EQ(a.message(), "No folder dialog could be opened: install zenity or kdialog.");
  EXPECT_EQ(a.state().Game, "/before");
}

// The desktop's portal on a private session bus: it is asked first, and only a portal that cannot be
// asked leads to zenity.
struct PortalTest : DialogTest {
  PrivateBus privateBus;
  // The base SetUp has to be called by hand, as this one replaces it. An empty address means the
  // bus daemon is not running, and the portal tests could not mean anything then.
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_FALSE(privateBus.address().empty()) << "dbus-daemon did not start";
  }
};

TEST_F(PortalTest, TheChosenFolderComesFromThePortal) {
  FakeDesktopOptions o;
  o.portal = true;
  // Only the first address is used: its "%20" is decoded to a space and its trailing slash is cut.
  o.uris = {"file:///games/Zorbo%20Rodi/", "file:///second"};
  FakeDesktop portal(privateBus.address(), o);
  ASSERT_TRUE(portal.ready());
  // Zenity has an answer ready, so a wrong turn to it would show up as "/from-zenity".
  answer("Where to build it", "/from-zenity\n");
  pick("Where to build it");
  ASSERT_TRUE(until([&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"/games/Zorbo Rodi"});
  auto calls = portal.openFileCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Where to build it");
  EXPECT_TRUE(calls[0].directory);
  EXPECT_FALSE(calls[0].token.empty());
  EXPECT_FALSE(exists(bin + "/ran-Where to build it"));
}

TEST_F(PortalTest, CancellingThePortalOpensNoOtherDialog) {
  FakeDesktopOptions o;
  o.portal = true;
  // Response 1 is the portal's code for a request the user cancelled.
  o.response = 1;
  FakeDesktop portal(privateBus.address(), o);
  ASSERT_TRUE(portal.ready());
  a.say(Tone::warning, "An earlier message.");
  answer("Where to build it", "/from-zenity\n");
  pick("Where to build it");
  ASSERT_TRUE(until([&] { return portal.openFileCalls().size() == 1; }));
  // Zenity would start within milliseconds of the portal's answer.
  for (int i = 0; i < 30; i++) {
    a.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(exists(bin + "/ran-Where to build it"));
  EXPECT_EQ(a.message(), "An earlier message.");
}

TEST_F(PortalTest, APortalThatCannotBeAskedLeadsToZenity) {
  struct Case {
    const char* what;
    bool portal;
    uint32_t version;
  } cases[] = {{"no portal on the bus", false, 0}, {"a portal too old to pick folders", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDesktopOptions o;
    o.portal = c.portal;
    o.portalVersion = c.version;
    // The fake portal has a folder to give, so an answer taken from it would be told apart from
    // zenity's.
    o.uris = {"file:///from-portal"};
    FakeDesktop fake(privateBus.address(), o);
    ASSERT_TRUE(fake.ready());
    got.clear();
    answer(c.what, "/from-zenity\n");
    pick(c.what);
    ASSERT_TRUE(until([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{"/from-zenity"});
    // The portal that is too old must be recognized by its version, without being sent a request
    // first.
    EXPECT_TRUE(fake.openFileCalls().empty());
  }
}

TEST_F(DialogTest, TwoDialogsApplyInTheOrderTheyClose) {
  for (const char* t : {"first", "second"}) {
    writeFile(bin + "/hold-" + t, "");
    answer(t, std::string("/") + t + "\n");
    pick(t);
    // Both dialogs are known to be open and held before either is let go.
    ASSERT_FALSE(ran(t).empty());
  }
  std::remove((bin + "/hold-second").c_str());
  // The second answer has to arrive before the first dialog is released; otherwise the order would
  // be left to chance.
  ASSERT_TRUE(until([&] { return got.size() == 1; }));
  std::remove((bin + "/hold-first").c_str());
  ASSERT_TRUE(until([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::string>{"/second", "/first"}));
}

struct ChooseGameTest : DialogTest {
  // This must match the title chooseGame builds from the game's name, since the fake's files are
  // found by it.
  std::string title = "The folder Zorbo Rodi is installed in";
  std::string before = tmp / "old game";  // a valid earlier choice

  void SetUp() override {
    DialogTest::SetUp();
    writeFile(before + "/ZORBO.EXE", "");
    testing::scene(a).state.Game = before;
    testing::scene(a).found = "Found in your Steam library";
    a.say(Tone::warning, "An earlier message.");
  }
};

TEST_F(ChooseGameTest, AFolderWithTheGameIsTaken) {
  writeFile(tmp / "new game/ZORBO.EXE", "");
  // The trailing slash is there to show that the stored path is the trimmed one.
  answer(title, tmp / "new game/\n");
  a.chooseGame();
  EXPECT_EQ(ran(title).back(), "PICK_TITLE=" + title);
  // One continuation sets the folder, the found text and the message, so once the folder has
  // changed the others can be checked without more waiting.
  ASSERT_TRUE(until([&] { return a.state().Game != before; }));
  EXPECT_EQ(a.state().Game, tmp / "new game");
  EXPECT_EQ(a.found(), "Chosen by you");
  EXPECT_EQ(a.message(), "");
}

TEST_F(ChooseGameTest, AFolderWithoutTheGameKeepsTheOldOne) {
  // The folder exists but lacks ZORBO.EXE, so the choice is refused before any state is changed.
  writeFile(tmp / "elsewhere/README", "");
  answer(title, tmp / "elsewhere\n");
  a.chooseGame();
  ASSERT_TRUE(until([&] { return a.message() != "An earlier message."; }));
  EXPECT_EQ(a.message(), "That folder has no ZORBO.EXE. Pick the one the game is installed in.");
  EXPECT_EQ(a.state().Game, before);
  EXPECT_EQ(a.found(), "Found in your Steam library");
}

TEST_F(ChooseGameTest, CancellingChangesNothing) {
  answer(title, "", 1);
  a.chooseGame();
  settle(title);
  EXPECT_EQ(a.state().Game, before);
  EXPECT_EQ(a.found(), "Found in your Steam library");
  EXPECT_EQ(a.message(), "An earlier message.");
}

TEST_F(ChooseGameTest, AnEmptyNameLeavesTwoSpaces) {
  testing::scene(a).manifest.Game.Name = "";
  // The fake's files go by the exact title, so settle passes only if the title really has both
  // spaces.
  answer("The folder  is installed in", "", 1);
  a.chooseGame();
  settle("The folder  is installed in");
}

TEST_F(DialogTest, ChooseRootMovesTheBuildFolderAndListsItsLaunchers) {
  std::string root = tmp / "builds";
  // The launchers are looked for in the folder named like the repository, under the new root. They
  // are written b first to show that the list is sorted, and notes.txt does not match the "*.sh"
  // pattern.
  writeFile(root + "/zorbo-kiln/b.sh", "");
  writeFile(root + "/zorbo-kiln/a.sh", "");
  writeFile(root + "/zorbo-kiln/notes.txt", "");
  testing::scene(a).state.Root = tmp / "old root";
  testing::scene(a).state.Game = tmp / "game";
  // The page, message, found text and game folder get values that would show a change, since
  // choosing a root must leave them alone.
  testing::scene(a).page = Page::fail;
  a.say(Tone::warning, "An earlier message.");
  testing::scene(a).found = "Chosen by you";
  answer("Where to build it", root + "/\n");
  a.chooseRoot();
  ASSERT_TRUE(until([&] { return a.state().Root != tmp / "old root"; }));
  EXPECT_EQ(a.state().Root, root);
  EXPECT_EQ(a.launchers(), (std::vector<std::string>{root + "/zorbo-kiln/a.sh", root + "/zorbo-kiln/b.sh"}));
  EXPECT_EQ(a.page(), Page::fail);
  EXPECT_EQ(a.message(), "An earlier message.");
  EXPECT_EQ(a.found(), "Chosen by you");
  EXPECT_EQ(a.state().Game, tmp / "game");
}

}  // namespace
}  // namespace kiln::app

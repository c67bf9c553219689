// Whole build runs against a loopback code host: download, setup under a pseudo terminal, outcome.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/program_info.h"
#include "app/screens.h"
#include "run_fixture.h"
#include "support/fakebus.h"
#include "sys/attention.h"
#include "sys/folder_lock.h"
#include "sys/files.h"
#include "sys/log.h"
#include "ui/test_surface.h"

namespace kiln {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::ZipBuilder;

using BuildRun = testing::RunFixture;
using testing::alive;

const char* successScript = R"(#!/bin/sh
printf '\033[1;32m[1/3]\033[0m Checking\n'
printf '  progress 10%%\r  progress 90%%\r  progress 100%%\n'
printf '[2/3] Copying\033[5Cthe game\n'
mkdir -p game && cp "$1/demo.dat" game/
printf '[3/3] Writing the launcher\r\n'
printf '#!/bin/sh\necho play\n' > 'Demo (kiln).sh'
echo done
)";

// A state file that cannot be written (here a folder in its place) does not stop the build, and the
// message line says why, after "Build" on the start screen as on the choose screen; the log records it.
TEST_F(BuildRun, AFailedSaveIsSaidOnTheMessageLine) {
  serveProject(successScript);
  for (bool choices : {false, true}) {
    manifest::Manifest m = demo();
    if (choices) m.Choices = {{"a", "Game A", ""}};
    a.load(m);
    app::testing::scene(a).state.Game = gameDir;
    app::testing::scene(a).page = choices ? app::Page::choose : app::Page::start;
    a.say(app::Tone::warning, "An older message.");
    std::filesystem::create_directories(a.statePath() + "/in-the-way");
    a.build();
    ASSERT_EQ(a.page(), app::Page::work) << choices;
    const std::string prefix = "Could not save your choices: ";
    EXPECT_EQ(a.message().rfind(prefix, 0), 0u) << a.message();
    EXPECT_GT(a.message().size(), prefix.size() + 1) << "no cause: " << a.message();
    EXPECT_EQ(a.message().back(), '.') << a.message();
    EXPECT_EQ(a.view().msg, a.message());
    waitForOutcome();
    EXPECT_EQ(a.page(), app::Page::done) << reason();
    EXPECT_EQ(a.message().rfind(prefix, 0), 0u) << "the saving after the build: " << a.message();
    EXPECT_NE(readFile(sys::logPath()).find("saving the state: "), std::string::npos);
    std::filesystem::remove_all(a.statePath());
  }
  // Once the state can be written again, a build clears the line.
  app::testing::scene(a).page = app::Page::start;
  a.build();
  EXPECT_EQ(a.message(), "");
  waitForOutcome();
  EXPECT_EQ(a.message(), "");
  EXPECT_NE(readFile(a.statePath()).find("\"built\""), std::string::npos);
}

TEST_F(BuildRun, SuccessEndsOnTheDoneScreen) {
  serveProject(successScript);
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << log();
  std::string dir = home / "kiln/demo-kiln";
  EXPECT_EQ(a.launchers(), std::vector<std::string>{dir + "/Demo (kiln).sh"});
  EXPECT_EQ(a.state().Built, app::commit());
  EXPECT_EQ(readFile(dir + "/game/demo.dat"), "the user's own copy");
  EXPECT_NE(readFile(a.statePath()).find("\"built\": \"" + app::commit() + "\""), std::string::npos);
  {
    app::Run::Snapshot run = a.run().snapshot({}, 0, 0);
    EXPECT_EQ(run.step, 3);
    EXPECT_EQ(run.steps, 3);
    EXPECT_EQ(run.stepText, "Writing the launcher");
    EXPECT_EQ(run.reason, "");
  }
  // Every step's time is kept for the next build's estimate, the last one too, in the state file.
  std::vector<std::string> steps;
  for (const manifest::StepTime& t : a.state().Times) steps.push_back(std::to_string(t.step) + " " + t.text);
  EXPECT_EQ(steps, (std::vector<std::string>{"0 Getting the kiln's source", "1 Checking",
                                             "2 Copying     the game", "3 Writing the launcher"}));
  {
    manifest::State saved;
    ASSERT_TRUE(manifest::decodeState(readFile(a.statePath()), saved).ok());
    EXPECT_EQ(saved.Times, a.state().Times);
  }
  std::string text = log();
  std::string header = "kiln installer: quillon/demo-kiln at " + app::commit() + ", linux/" +
                       app::archName() + "\ngame: " + gameDir + "\nbuilding in: " + dir + "\n" +
                       "Downloading quillon/demo-kiln (" + app::commit() + ")\n";
  EXPECT_EQ(text.substr(0, header.size()), header);
  EXPECT_NE(text.find("\n> sh setup.sh " + gameDir + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  progress 10%\n  progress 90%\n  progress 100%\n"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("\ndone\n\n== exit code 0 after [0-9]+s\n$"))) << text;
  EXPECT_TRUE(std::regex_match(a.logPath(), std::regex(".*/kiln/logs/demo-kiln-[0-9]{8}-[0-9]{6}\\.log")));
  std::string diag = readFile(home / ".config/kiln-launcher/launcher.log");
  EXPECT_NE(diag.find(" setup exit 0:  (its output: " + a.logPath() + ")\n"), std::string::npos) << diag;
}

TEST_F(BuildRun, FailureReasons) {
  struct Case {
    std::string body;
    std::string reason;
  } cases[] = {
      {"echo 'Setup stopped: disk is full'; exit 3", "Disk is full"},
      {"echo 'Setup stopped: first'; echo 'x Setup stopped:  second one  '; exit 1", "Second one"},
      {"echo 'Setup stopped:'; exit 4", "The setup ended with exit code 4."},
      {"echo 'no launcher written'; exit 0", "The setup ended without making a launcher for Demo."},
      {"printf 'Setup stopped: \\303\\251t\\303\\251 perdu\\n'; exit 2", "\xc3\x89t\xc3\xa9 perdu"},
      {"kill -9 $$", "The setup ended with exit code 137."},
      // Unicode white space around the reason is trimmed: a no-break space, an ideographic space.
      {"printf 'Setup stopped:\\302\\240disk is full\\343\\200\\200\\n'; exit 3", "Disk is full"},
      // With the terminal's LF translation back on, each CR LF line arrives as CR CR LF.
      {"stty sane; printf 'Setup stopped: disk is full\\r\\n'; exit 3", "Disk is full"},
  };
  for (const Case& c : cases) {
    serveProject("#!/bin/sh\n" + c.body + "\n");
    buildAndWait(demo());
    EXPECT_EQ(a.page(), app::Page::fail) << c.body;
    EXPECT_EQ(reason(), c.reason) << c.body;
    EXPECT_EQ(a.state().Built, "") << c.body;
  }
}

TEST_F(BuildRun, GameFolderWithSpacesIsOneArgument) {
  serveProject("#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 5\n");
  buildAndWait(demo());
  EXPECT_EQ(readFile(home / "kiln/demo-kiln/args.txt"), gameDir + "|");
  EXPECT_EQ(reason(), "The setup ended with exit code 5.");
}

TEST_F(BuildRun, ChoicesArePassedInManifestOrder) {
  serveProject("#!/bin/sh\nprintf '[%s]' \"$@\" > args.txt\n");
  manifest::Manifest m = demo();
  m.Choices = {{"a", "A", ""}, {"b", "B", ""}, {"c", "C", ""}};
  m.Setup["linux"] = {"sh", "setup.sh", "--only={choices}", "{choices}"};
  a.load(m);
  app::testing::scene(a).state.Picked = std::vector<std::string>{"c", "x", "a"};
  app::testing::scene(a).state.Game = gameDir;
  a.build();
  waitForOutcome();
  EXPECT_EQ(readFile(home / "kiln/demo-kiln/args.txt"), "[--only=a,c][a,c]");
}

// A game with no setup for this system says where it builds before anything happens, on the start page
// in the note's place and on the choose page instead of its advice; no build button is on, and a build
// (Enter, -build) is refused with the same sentence: nothing is downloaded, no log is made.
TEST_F(BuildRun, NoSetupCommandForThisSystem) {
  const std::vector<std::string> cmd = {"cmd", "/c", "Setup.cmd"}, sh = {"sh", "setup.sh"};
  struct Case {
    std::map<std::string, std::vector<std::string>> setup;
    std::vector<manifest::Choice> choices;
    std::string says;
  } cases[] = {
      {{{"windows", cmd}}, {}, "This game builds on Windows only."},
      {{{"windows", cmd}, {"darwin", sh}}, {{"a", "Game A", ""}}, "This game builds on macOS and Windows only."},
      {{{"windows", cmd}, {"linux", {}}}, {{"a", "Game A", ""}}, "This game builds on Windows only."},
  };
  auto fonts = app::testing::loadFonts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    int fetches = 0;
    app::App b{fonts};
    app::testing::seams(b).fetchSource = [&](const std::string&, const std::string&, const std::string&,
                                             const fetch::FetchOptions&) -> Result<fetch::Fetched> {
      fetches++;
      return fetch::Fetched::unpacked;
    };
    manifest::Manifest m = demo();
    m.Setup = c.setup;
    m.Choices = c.choices;
    b.load(m);
    app::testing::scene(b).state.Game = gameDir;
    app::testing::scene(b).state.Root = root;
    b.knowGame(gameDir, true);
    for (app::Page page : {app::Page::start, app::Page::choose}) {
      app::testing::scene(b).page = page;
      if (page == app::Page::choose) b.toggle("a");
      app::View v = b.view();
      ASSERT_TRUE(page == app::Page::choose || v.gameReady) << "the game folder must be ready";
      ui::testing::Surface s(1, fonts.get());
      std::vector<ui::Hit> inert;
      ui::Drawing drawn;
      s.f.inert = &inert;
      s.f.drawing = &drawn;
      app::PickLayer layer;
      app::drawFrame(s.f, v, 0, layer, [](const app::Action&) {});
      auto named = [](const std::vector<ui::Hit>& hits, const std::string& prefix) {
        return std::count_if(hits.begin(), hits.end(), [&](const ui::Hit& h) { return h.name.rfind(prefix, 0) == 0; });
      };
      std::string button = page == app::Page::choose ? "Build" : c.choices.empty() ? "Build my kiln" : "";
      if (!button.empty()) {
        EXPECT_EQ(named(s.hits, button), 0) << page << ": " << button << " can be pressed";
        EXPECT_EQ(named(inert, button), 1) << page << ": no disabled " << button;
      }
      EXPECT_TRUE(std::any_of(drawn.texts.begin(), drawn.texts.end(),
                              [&](const ui::Drawing::Box& t) { return t.text == c.says; }))
          << page << " does not say it";
      b.build();
      EXPECT_EQ(b.page(), page);
      EXPECT_EQ(b.message(), c.says);
      EXPECT_EQ(b.messageTone(), app::Tone::warning);
    }
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(testing::exists(root + "/logs"));
    EXPECT_FALSE(testing::exists(root + "/demo-kiln"));
  }
}

TEST_F(BuildRun, SetupThatCannotStart) {
  serveProject("#!/bin/sh\n");
  manifest::Manifest m = demo();
  m.Setup["linux"] = {"no-such-setup-program", "x"};
  buildAndWait(m);
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason().rfind("Could not start the setup: ", 0), 0u) << reason();
  EXPECT_NE(reason().find("no-such-setup-program"), std::string::npos);
}

TEST_F(BuildRun, ARelativeSetupProgramIsTheProjectsOwn) {
  serveProject(successScript);
  manifest::Manifest m = demo();
  m.Setup["linux"] = {"./setup.sh", "{game}"};
  buildAndWait(m);
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << log();
}

TEST_F(BuildRun, AnUnusableReferenceIsRefusedBeforeAnyDownload) {
  serveProject(successScript);
  for (std::string ref : {"release//1.0", "..", ""}) {
    manifest::Manifest m = demo();
    m.Sources = {{"quillon/quarry", ref, "quarry"}};
    buildAndWait(m);
    EXPECT_EQ(a.page(), app::Page::fail) << ref;
    EXPECT_EQ(reason(), "The manifest names an unusable reference for quillon/quarry.") << ref;
    EXPECT_NE(log().find("\"" + ref + "\": a reference with an empty, \".\" or \"..\" part\n"),
              std::string::npos)
        << log();
  }
  EXPECT_TRUE(host.requests().empty());
}

TEST_F(BuildRun, SecondSourceFailingKeepsTheFirstAndStartsNoSetup) {
  serveProject("#!/bin/sh\ntouch started\n");
  host.archive("quillon/quarry", "r1", ZipBuilder().file("quarry-r1/tool.txt", "tool").bytes());
  manifest::Manifest m = demo();
  m.Sources = {{"quillon/quarry", "r1", "quarry"}, {"quillon/missing", "r2", "missing"}};
  buildAndWait(m);
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason(), "Could not download quillon/missing: the code host has no such archive (it answered 404).");
  EXPECT_EQ(readFile(home / "kiln/quarry/tool.txt"), "tool");
  EXPECT_FALSE(testing::exists(home / "kiln/demo-kiln/started"));
  EXPECT_NE(log().find("Downloading quillon/missing (r2)\ndownloading quillon/missing: 404 Not Found\n"),
            std::string::npos)
      << log();
  for (auto& e : std::filesystem::directory_iterator(home / "tmp"))
    EXPECT_EQ(e.path().filename().string().rfind("kiln-", 0), std::string::npos) << e.path();
}

// The next source downloads while the one before it finishes unpacking, and a failure that only the
// end of the earlier archive shows ends the run at once, however long the next download would take.
TEST_F(BuildRun, TheNextSourceDownloadsWhileTheOneBeforeFinishesUnpacking) {
  serveProject("#!/bin/sh\ntouch started\n");
  // quarry's second local header names quarry-r1/c where its central directory says quarry-r1/b.
  std::string quarry =
      ZipBuilder().stored().file("quarry-r1/a", "first").file("quarry-r1/b", "second").bytes();
  size_t second = quarry.find("PK\x03\x04", 4);
  ASSERT_NE(second, std::string::npos);
  quarry[second + 30 + std::string("quarry-r1/").size()] = 'c';
  host.archive("quillon/quarry", "r1", quarry);
  std::string slow =
      host.archive("quillon/slow", "r2", ZipBuilder().file("slow-r2/x", std::string(100000, 'x')).bytes());
  host.fault(slow, testing::Fault{.stopAfter = 10, .hang = true});
  // quarry's unpacking is held, once its archive is whole, until slow's download has begun.
  std::atomic<bool> overlapped{false};
  app::testing::seams(a).fetchSource = [&](const std::string& repo, const std::string& ref,
                                           const std::string& dest, const fetch::FetchOptions& options) {
    fetch::FetchOptions held = options;
    if (repo == "quillon/quarry") {
      held.downloaded = [&, then = options.downloaded] {
        if (then) then();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (host.requestsFor(slow) == 0 && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        overlapped = host.requestsFor(slow) > 0;
      };
    }
    return fetch::fetch(repo, ref, dest, held);
  };
  manifest::Manifest m = demo();
  m.Sources = {{"quillon/quarry", "r1", "quarry"}, {"quillon/slow", "r2", "slow"}};
  buildAndWait(m);
  EXPECT_TRUE(overlapped) << "slow's download did not begin while quarry was still unpacking";
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason(), "Could not download quillon/quarry. What the code host sent is not a sound archive.");
  EXPECT_NE(log().find("Downloading quillon/slow (r2)\nquarry-r1/c: the archive's local header and central "
                       "directory disagree\n"),
            std::string::npos)
      << log();
  EXPECT_FALSE(testing::exists(home / "kiln/slow/x"));
  EXPECT_FALSE(testing::exists(home / "kiln/demo-kiln/started"));
}

// Outside the build root, or the build root itself, where a source's files would land over the user's.
TEST_F(BuildRun, SourceOutsideTheBuildRootIsRefused) {
  serveProject(successScript);
  // An archive that would replace the user's file were it unpacked over the build root.
  host.archive("quillon/quarry", "r1", ZipBuilder().file("quarry-r1/notes.txt", "the source's").bytes());
  testing::writeFile(root + "/notes.txt", "the user's own notes");
  for (std::string dir : {"../outside", "/tmp/abs", "a/../../outside", "", ".", "./", "a/.."}) {
    manifest::Manifest m = demo();
    m.Sources = {{"quillon/quarry", "r1", dir}};
    buildAndWait(m);
    EXPECT_EQ(a.page(), app::Page::fail) << dir;
    EXPECT_EQ(reason(), "The manifest puts quillon/quarry outside the build folder.") << dir;
  }
  EXPECT_TRUE(host.requests().empty());
  EXPECT_FALSE(testing::exists(home / "outside"));
  EXPECT_EQ(readFile(root + "/notes.txt"), "the user's own notes");
}

// The computer is kept awake while a build runs, by the portal on the session bus, and let go when the
// build ends, whether it was done or cancelled.
TEST_F(BuildRun, StaysAwakeWhileItBuilds) {
  testing::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  testing::FakeDesktopOptions o;
  o.inhibit = true;
  testing::FakeDesktop desktop(bus.address(), o);
  ASSERT_TRUE(desktop.ready());
  auto closedSoon = [&](size_t n) {
    for (int i = 0; i < 2000 && !desktop.inhibitCalls().at(n).closed; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return desktop.inhibitCalls().at(n).closed;
  };

  serveProject(testing::spreadingSetup);
  a.load(demo());
  app::testing::scene(a).state.Game = gameDir;
  a.build();
  ASSERT_NE(setupPidAtStep(1), 0) << log();
  std::vector<testing::InhibitCall> calls = desktop.inhibitCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].reason, "Building Demo");
  EXPECT_EQ(calls[0].flags, 4u);
  EXPECT_FALSE(calls[0].closed) << "let go during the build";
  a.cancel();
  waitForOutcome();
  EXPECT_TRUE(closedSoon(0)) << "still held after Cancel";

  serveProject(successScript);
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::done) << reason();
  ASSERT_EQ(desktop.inhibitCalls().size(), 2u);
  EXPECT_TRUE(closedSoon(1)) << "still held after the build";
}

// A window whose progress goes to the system's own place for it, as the program's window's does.
struct DockedWindow : app::testing::FakeWindow {
  sys::Attention attention;
  explicit DockedWindow(sys::Sender from) : attention(nullptr, std::move(from)) {}
  void progress(bool running, int64_t step, int64_t steps) override {
    FakeWindow::progress(running, step, steps);
    attention.progress(running, step, steps);
  }
};

// While a build runs, the dock's entry shows the bar's fraction as it grows, and the build's end hides
// it, whether it was done or cancelled.
TEST_F(BuildRun, ShowsItsProgressOnTheDock) {
  testing::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  testing::FakeDesktopOptions o;
  o.dock = true;
  testing::FakeDesktop dock(bus.address(), o);
  ASSERT_TRUE(dock.ready());
  DockedWindow window(a.sender(0));
  a.attach(&window);
  const std::string uri = "application://" + a.sender(0).iconName + ".desktop";
  using Updates = std::vector<testing::LauncherEntryUpdate>;
  // Ticks until what the dock has received satisfies done.
  auto tickUntil = [&](const std::function<bool(const Updates&)>& done) {
    for (int i = 0; i < 4000; i++) {
      if (done(dock.launcherEntryUpdates())) return true;
      a.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  auto reached = [](double f) {
    return [f](const Updates& u) { return !u.empty() && u.back().progress.value_or(-1) > f - 0.001; };
  };
  // The updates from `from` on: growing progress, shown, then the last one hiding it.
  auto expectRun = [&](const Updates& u, size_t from) {
    ASSERT_GT(u.size(), from + 1);
    double before = 0;
    for (size_t i = from; i < u.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(u[i].uri, uri);
      if (i + 1 == u.size()) break;
      EXPECT_EQ(u[i].visible, true);
      ASSERT_TRUE(u[i].progress);
      EXPECT_GE(*u[i].progress, before) << "went back";
      before = *u[i].progress;
    }
    EXPECT_EQ(u.back().progress, std::nullopt);
    EXPECT_EQ(u.back().visible, false);
  };

  // Each step, and the end, waits for a file that the test writes once the dock has seen the step before.
  serveProject(R"(#!/bin/sh
echo '[1/3] One'
while [ ! -e go2 ]; do sleep 0.02; done
echo '[2/3] Two'
while [ ! -e go3 ]; do sleep 0.02; done
echo '[3/3] Three'
while [ ! -e go4 ]; do sleep 0.02; done
printf '#!/bin/sh\n' > 'Demo.sh'
)");
  start(demo());
  ASSERT_NE(setupPidAtStep(1), 0) << log();
  ASSERT_TRUE(tickUntil(reached(0))) << "no progress during the build";
  testing::writeFile(dest + "/go2", "");
  ASSERT_TRUE(tickUntil(reached(1.0 / 3))) << "step 2 not shown";
  testing::writeFile(dest + "/go3", "");
  ASSERT_TRUE(tickUntil(reached(2.0 / 3))) << "step 3 not shown";
  testing::writeFile(dest + "/go4", "");
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::done) << reason();
  auto hidden = [](const Updates& u) { return !u.empty() && u.back().visible == false; };
  ASSERT_TRUE(tickUntil(hidden)) << "shown after the build";
  Updates done = dock.launcherEntryUpdates();
  expectRun(done, 0);

  serveProject(testing::spreadingSetup);
  app::testing::scene(a).page = app::Page::start;
  start(demo());
  ASSERT_NE(setupPidAtStep(1), 0) << log();
  ASSERT_TRUE(tickUntil([&](const Updates& u) { return u.size() > done.size(); }))
      << "second build not shown";
  a.cancel();
  waitForOutcome();
  ASSERT_TRUE(tickUntil([&](const Updates& u) { return u.size() > done.size() + 1 && hidden(u); }))
      << "shown after Cancel";
  expectRun(dock.launcherEntryUpdates(), done.size());
  a.attach(nullptr);
}

TEST_F(BuildRun, CancelWhileTheSetupRuns) {
  serveProject(testing::spreadingSetup);
  a.load(demo());
  app::testing::scene(a).state.Game = gameDir;
  app::testing::scene(a).state.Built = "earlier";
  a.build();
  int64_t setupPid = setupPidAtStep(1);
  ASSERT_NE(setupPid, 0) << log();
  a.cancel();
  EXPECT_EQ(a.page(), app::Page::start);
  EXPECT_EQ(a.message(), "Stopped. Build again to carry on: finished steps are kept.");
  // The whole tree is gone by the time cancel returns.
  EXPECT_FALSE(alive(setupPid));
  for (std::string f : {"g1.pid", "g2.pid"}) {
    int64_t g = std::atoll(readFile(home / ("kiln/demo-kiln/" + f)).c_str());
    EXPECT_GT(g, 0) << f;
    EXPECT_FALSE(alive(g)) << f;
  }
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::start);
  EXPECT_EQ(a.state().Built, "earlier");
  EXPECT_NE(log().find("\n== exit code -2 after "), std::string::npos) << log();
  EXPECT_NE(readFile(home / ".config/kiln-launcher/launcher.log").find(" setup exit -2: "),
            std::string::npos);
}

// A setup that announces step 1 and waits for the file "go" before it leaves its launcher.
const char* waitingSetup = R"(#!/bin/sh
echo '[1/2] Waiting'
while [ ! -e go ]; do sleep 0.05; done
printf '#!/bin/sh\n' > 'Demo.sh'
echo built
)";

// The wall clock set back three hours in the middle of a run moves no duration: the work screen and
// the log's trailer count on the steady clock. Only the log's name, a date, comes from the wall clock.
TEST_F(BuildRun, AClockSetBackDuringTheRunMovesNoDuration) {
  ScopedEnv tz{"TZ", "UTC"};
  tzset();
  app::testing::ManualClock clock;
  app::testing::seams(a).clock = &clock;
  std::tm named{};
  named.tm_year = 2001 - 1900, named.tm_mon = 1, named.tm_mday = 3, named.tm_hour = 4, named.tm_min = 5,
  named.tm_sec = 6;
  clock.moveWall(std::chrono::system_clock::from_time_t(timegm(&named)) - clock.wall());
  serveProject(waitingSetup);
  start(demo());
  EXPECT_EQ(a.logPath(), root + "/logs/demo-kiln-20010203-040506.log");
  ASSERT_NE(setupPidAtStep(1), 0) << log();

  clock.moveWall(-std::chrono::hours(3));
  clock.moveSteady(std::chrono::hours(2) + std::chrono::minutes(3) + std::chrono::seconds(4));
  EXPECT_EQ(a.view().elapsed, 2 * 3600 + 3 * 60 + 4);
  testing::writeFile(dest + "/go", "");
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << log();
  EXPECT_NE(log().find("\n== exit code 0 after 2h3m4s\n"), std::string::npos) << log();
  app::testing::seams(a).clock = &sys::Clock::system();
}

TEST_F(BuildRun, CancelDuringADownloadStartsNoSetup) {
  serveProject(successScript);
  std::string path = host.archive("quillon/slow", "r1", std::string(1 << 20, 'x'));
  host.fault(path, {0, 0, -1, false, 1024, 100});
  manifest::Manifest m = demo();
  m.Sources = {{"quillon/slow", "r1", "slow"}};
  a.load(m);
  app::testing::scene(a).state.Game = gameDir;
  a.build();
  for (int i = 0; i < 500 && host.requestsFor(path) == 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto before = std::chrono::steady_clock::now();
  a.cancel();
  waitForOutcome();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  EXPECT_EQ(a.page(), app::Page::start);
  EXPECT_EQ(log().find("\n> "), std::string::npos) << log();
  EXPECT_NE(log().find("\n== exit code -2 after "), std::string::npos) << log();
  // Recorded as cancelled, not as a download that failed.
  EXPECT_NE(log().find("\ncancelled\n"), std::string::npos) << log();
  std::string notes = testing::readFile(home / ".config/kiln-launcher/launcher.log");
  EXPECT_NE(notes.find(" setup exit -2: cancelled"), std::string::npos) << notes;
  EXPECT_EQ(notes.find("Could not download"), std::string::npos) << notes;
}

TEST_F(BuildRun, BuildDoesNothingWithoutTheGame) {
  serveProject(successScript);
  a.load(demo());
  app::testing::scene(a).state.Game = home / "elsewhere";
  a.build();
  EXPECT_EQ(a.page(), app::Page::start);
  EXPECT_EQ(a.logPath(), "");
  EXPECT_FALSE(testing::exists(a.statePath()));
  EXPECT_FALSE(a.run().active());
}

TEST_F(BuildRun, ClosingTheWindowEndsTheSetupTree) {
  serveProject("#!/bin/sh\necho '[1/1] Long'\nsleep 300\n");
  a.load(demo());
  app::testing::scene(a).state.Game = gameDir;
  a.build();
  int64_t setupPid = setupPidAtStep(1);
  ASSERT_NE(setupPid, 0);
  app::testing::scene(a).quitting = true;
  EXPECT_FALSE(a.Update());
  EXPECT_FALSE(alive(setupPid));
  app::testing::scene(a).quitting = false;
  waitForOutcome();
}

// Folder names are never read as patterns: a build folder and a game folder named like patterns build,
// the launcher is found and plays, and a later start finds both again.
TEST_F(BuildRun, FolderNamesThatLookLikePatternsAreJustNames) {
  serveProject("#!/bin/sh\nprintf '#!/bin/sh\\ntouch played\\n' > Demo.sh\n");
  for (std::string name : {"Games [SSD]", "a*b", "x?y", "back\\slash", "[x"}) {
    std::string buildRoot = home / name;
    std::string game = home / (name + "/Demo [1]*");
    testing::writeFile(game + "/demo.dat", "the user's own copy");
    manifest::Manifest m = demo();
    m.Game.Files = {"demo.dat", "*.dat|*.bin"};
    a.load(m);
    app::testing::scene(a).state.Root = buildRoot;
    app::testing::scene(a).state.Game = game;
    app::testing::scene(a).page = app::Page::start;
    a.build();
    ASSERT_EQ(a.page(), app::Page::work) << name;
    waitForOutcome();
    std::string launcher = buildRoot + "/demo-kiln/Demo.sh";
    EXPECT_EQ(a.page(), app::Page::done) << name << ": " << reason();
    ASSERT_EQ(a.launchers(), std::vector<std::string>{launcher}) << name;
    a.play(launcher);
    for (int i = 0; i < 2000 && !testing::exists(buildRoot + "/demo-kiln/played"); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(testing::exists(buildRoot + "/demo-kiln/played")) << name << ": " << a.message();

    a.load(m);  // the saved state names both folders
    EXPECT_EQ(a.state().Game, game) << name;
    EXPECT_EQ(a.found(), "The folder you chose before") << name;
    EXPECT_EQ(a.launchers(), std::vector<std::string>{launcher}) << name;
    EXPECT_EQ(a.page(), app::Page::done) << name;
  }
}

// What a build writes follows the user's umask: the project's files (the archive's execute bits kept),
// its folders, the logs, the state file.
TEST_F(BuildRun, WrittenFilesAndFoldersFollowTheUmask) {
  auto modeOf = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
  };
  serveArchive(ZipBuilder()
                   .file("demo-kiln-main/setup.sh", goodSetup, 0755)
                   .file("demo-kiln-main/data/notes.txt", "n")
                   .bytes());
  for (unsigned mask : {077u, 002u, 022u}) {
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(home / ".config/kiln-launcher");
    testing::ScopedUmask scoped(mask);
    buildAndWait(demo());
    ASSERT_EQ(a.page(), app::Page::done) << reason();
    const std::pair<std::string, unsigned> made[] = {
        {dest + "/setup.sh", 0777}, {dest + "/data/notes.txt", 0666},
        {dest + "/data", 0777},     {dest, 0777},
        {root + "/logs", 0777},     {a.logPath(), 0666},
        {a.statePath(), 0666},           {dest + "/Demo.sh", 0666},  // the setup's own, by its shell
    };
    for (const auto& [path, mode] : made)
      EXPECT_EQ(modeOf(path), mode & ~mask) << path << std::oct << " umask " << mask;
  }
}

// A setup that prints far more than the log keeps (lines, or escape sequences that redraw one line)
// leaves a build log of its first and last part around the line that counts what was left out: never
// more than the two limits on the disk, the header first and the trailer last, readable once it ended.
TEST_F(BuildRun, TheBuildLogKeepsItsStartAndItsEnd) {
  const app::BuildLog::Limits limits{16 << 10, 16 << 10};
  app::testing::seams(a).logLimits = limits;
  const char* loud[] = {
      "seq 1 200000",
      "i=0; while [ $i -lt 30000 ]; do printf '\\033[2K\\033[1G\\033[32m%d\\033[0m\\r' $i; i=$((i+1)); done; "
      "echo; echo 'last line'",
  };
  for (const char* body : loud) {
    serveProject(std::string("#!/bin/sh\n") + body + "\nprintf '#!/bin/sh\\n' > Demo.sh\n");
    buildAndWait(demo());
    EXPECT_EQ(a.page(), app::Page::done) << body << ": " << reason();
    const std::string text = log();
    EXPECT_LE(int64_t(text.size()), limits.head + limits.tail) << body;
    EXPECT_EQ(text.rfind("kiln installer: quillon/demo-kiln at ", 0), 0u) << body;
    std::smatch left;
    ASSERT_TRUE(std::regex_search(text, left, std::regex("\n== ([0-9]+) bytes left out ==\n"))) << body;
    EXPECT_EQ(size_t(left.position(0)), size_t(limits.head)) << body;
    EXPECT_GT(std::stoll(left[1]), 100000) << body;
    EXPECT_TRUE(std::regex_search(text, std::regex("\n== exit code 0 after [0-9]+s\n$"))) << body;
  }
  EXPECT_NE(log().find("\nlast line\n"), std::string::npos);
}

// Where the temporary folder the download needs is not there, the reason names it.
TEST_F(BuildRun, AMissingTemporaryFolderIsNamed) {
  serveProject(goodSetup);
  const std::string missing = home / "no such folder";
  ScopedEnv tmp("TMPDIR", missing.c_str());
  buildAndWait(demo());
  EXPECT_EQ(a.page(), app::Page::fail);
  EXPECT_EQ(reason(), "The temporary folder " + missing + " does not exist.");
  EXPECT_FALSE(testing::exists(dest + "/setup.sh"));
}

// One build at a time in a build folder: a second window (here another holder of the folder's lock)
// that finds it held builds nothing; once it is let go, a build runs, and two runs that start in one
// second write two logs.
TEST_F(BuildRun, ASecondWindowBuildsNothingWhileTheFolderIsLocked) {
  app::testing::ManualClock clock;  // the wall clock stands still: both runs start in one second
  app::testing::seams(a).clock = &clock;
  serveProject(goodSetup);
  a.load(demo());
  app::testing::scene(a).state.Game = gameDir;
  ASSERT_TRUE(sys::makeDirs(root).ok());
  {
    auto other = sys::FolderLock::take(root);
    ASSERT_TRUE(other.ok()) << other.error().text();
    a.build();
    EXPECT_EQ(a.page(), app::Page::start);
    EXPECT_EQ(a.message(), "Another window is building here.");
    EXPECT_FALSE(a.run().active());
    EXPECT_EQ(host.requestsFor("/quillon/demo-kiln/archive/" + app::commit() + ".zip"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(root + "/logs"));
  }
  std::vector<std::string> logs;
  for (int i = 0; i < 2; i++) {
    app::testing::scene(a).page = app::Page::start;
    buildAndWait(demo());
    EXPECT_EQ(a.page(), app::Page::done) << reason();
    logs.push_back(a.logPath());
    // The run let the lock go when it ended.
    EXPECT_TRUE(sys::FolderLock::take(root).ok());
  }
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0], logs[1]);
  EXPECT_EQ(logs[1], logs[0].substr(0, logs[0].size() - 4) + "-2.log");
  EXPECT_NE(readFile(logs[0]).find("== exit code 0"), std::string::npos);
  EXPECT_NE(readFile(logs[1]).find("== exit code 0"), std::string::npos);
}

}  // namespace
}  // namespace kiln

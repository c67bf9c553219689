#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/embedded.h"
#include "support/files.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using testing::FakeWindow;
using testing::loadFonts;
using testing::ManualClock;

using Repaint = App::Repaint;

struct Views : ::testing::Test {
  kiln::testing::TempDir tmp;
  kiln::testing::ScopedEnv home{kiln::testing::kHomeVariable, tmp.path().c_str()};
  kiln::testing::ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  std::shared_ptr<ui::Fonts> fonts = loadFonts();
  // The work screen's "so far" moves only when a test moves this clock, however slowly the test runs.
  // Declared before the record, which reads it until it is gone.
  ManualClock clock;
  App a{fonts, Seams{&clock}};
  FakeWindow win{100, 100};

  void SetUp() override {
    a.attach(&win);
    testing::scene(a).manifest.Title = "Zorbo Rodi";
    testing::scene(a).manifest.Repo = "quillon/zorbo-kiln";
    testing::scene(a).manifest.Game.Name = "Zorbo Rodi";
    testing::scene(a).manifest.Game.Files = {"VAVAZAVA.EXE"};
    testing::scene(a).manifest.Note["default"] = "The first build takes a while.";
    testing::scene(a).manifest.Choices = {{"a", "Game A", "its own tools"}, {"b", "Game B", ""}};
    testing::scene(a).state.Root = tmp / "root";
    testing::scene(a).state.Game = tmp / "game";
    a.knowGame(a.state().Game, false);
    testing::scene(a).found = "Found in your Steam library";
    testing::scene(a).launchers = {tmp / "root/zorbo-kiln/Zorbo Rodi (kiln).sh"};
    testing::scene(a).logPath = tmp / "x.log";
    testing::scene(a).games = {{"quillon/one", "One", "PC"}, {"quillon/two", "Two", "PS1"}};
    testing::scene(a).isBuilt = {false, true};
    inRun([&](Run::State& r) {
      r.reason = "Disk is full.";
      r.con.reset("Getting the kiln's source");
      r.con.out("[3/12] Compiling\nwarning: x\n");
      r.start = clock.steady();
    });
  }
  void TearDown() override { a.attach(nullptr); }

  Repaint needs() { return a.needsDraw(a.view()); }
  void show(Page s) { testing::scene(a).page = s; }
  // Under the run's lock, as the run's task writes them.
  void inRun(const std::function<void(Run::State&)>& change) { a.run().edit(change); }
};

struct Change {
  const char* what;
  Page on;
  std::function<void(Views&)> apply;
};

TEST_F(Views, EveryFieldAScreenShowsAsksForAWholeRepaint) {
  const std::vector<Change> changes = {
      {"the pointer", Page::start, [](Views& v) { v.win.x = 640; }},
      {"the scale", Page::start, [](Views& v) { testing::scene(v.a).scale = 2; }},
      {"the message", Page::start, [](Views& v) { v.a.say(v.a.messageTone(), "Stopped."); }},
      {"the message's tone", Page::start, [](Views& v) { v.a.say(Tone::failure, v.a.message()); }},
      {"the title", Page::start, [](Views& v) { testing::scene(v.a).manifest.Title = "Other"; }},
      {"the accent", Page::start, [](Views& v) { testing::scene(v.a).accent = ui::rgb(0x123456); }},
      {"the update notice", Page::start, [](Views& v) { v.a.offerRelease("v0.2.0", ""); }},
      {"the screen", Page::start, [](Views& v) { v.show(Page::done); }},
      {"what a look at the folder found", Page::start,
       [](Views& v) { v.a.knowGame(v.a.state().Game, true); }},
      {"a cancelled run still ending", Page::start,
       [](Views& v) {
         v.inRun([&](Run::State& r) {
           r.active = true;
           r.cancelled = std::make_shared<std::atomic<bool>>(true);
         });
       }},
      {"the game folder", Page::start,
       [](Views& v) { testing::scene(v.a).state.Game = v.tmp / "elsewhere"; }},
      {"where it was found", Page::start,
       [](Views& v) { testing::scene(v.a).found = "The folder you chose before"; }},
      {"the build root", Page::start, [](Views& v) { testing::scene(v.a).state.Root = v.tmp / "other"; }},
      {"the note", Page::start, [](Views& v) { testing::scene(v.a).manifest.Note["default"] = "Shorter."; }},
      {"the requirements", Page::start,
       [](Views& v) { testing::scene(v.a).manifest.Game.Files = {"ZORBO*.BIN"}; }},
      {"the step", Page::work,
       [](Views& v) { v.inRun([&](Run::State& r) { r.con.out("[4/12] Linking\n"); }); }},
      {"the elapsed seconds", Page::work,
       [](Views& v) { v.inRun([&](Run::State& r) { r.start -= std::chrono::seconds(1); }); }},
      {"the details", Page::work, [](Views& v) { testing::scene(v.a).details = true; }},
      {"another launcher", Page::done,
       [](Views& v) { testing::scene(v.a).launchers.push_back(v.tmp / "root/zorbo-kiln/B (kiln).sh"); }},
      {"the built commit", Page::done, [](Views& v) { testing::scene(v.a).state.Built = "abc"; }},
      {"the reason", Page::fail, [](Views& v) { v.inRun([&](Run::State& r) { r.reason = "Other."; }); }},
      {"the output's tail", Page::fail,
       [](Views& v) { v.inRun([&](Run::State& r) { r.con.out("more\n"); }); }},
      {"the log", Page::fail, [](Views& v) { testing::scene(v.a).logPath.clear(); }},
      {"a ticked choice", Page::choose, [](Views& v) { v.a.toggle("b"); }},
      {"a choice's label", Page::choose,
       [](Views& v) { testing::scene(v.a).manifest.Choices[1].Label = "Game C"; }},
      {"the platform filter", Page::pick, [](Views& v) { testing::scene(v.a).platform = "PC"; }},
      {"a built game", Page::pick, [](Views& v) { testing::scene(v.a).isBuilt[0] = true; }},
  };
  for (const Change& c : changes) {
    SetUp();
    show(c.on);
    needs();
    Repaint idle = c.on == Page::work ? Repaint::highlight : Repaint::none;
    EXPECT_EQ(needs(), idle) << c.what;
    c.apply(*this);
    EXPECT_EQ(needs(), Repaint::all) << c.what;
    EXPECT_EQ(needs(), idle) << c.what << ", asked again";
  }
}

TEST_F(Views, ConsoleLinesCountOnTheWorkScreenOnlyWithDetails) {
  show(Page::work);
  needs();
  inRun([&](Run::State& r) { r.con.out("hidden\n"); });
  EXPECT_EQ(needs(), Repaint::highlight);
  testing::scene(a).details = true;
  EXPECT_EQ(needs(), Repaint::all);
  inRun([&](Run::State& r) { r.con.out("shown\n"); });
  EXPECT_EQ(needs(), Repaint::all);
}

// The highlight's rows painted alone over the last frame give what a whole Draw gives.
TEST_F(Views, HighlightRepaintEqualsAWholeDraw) {
  show(Page::work);
  for (double k : {1.0, 1.5, 2.0}) {
    testing::scene(a).scale = win.k = k;
    int w = int(900 * k), h = int(580 * k);
    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_t* rows = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    for (int64_t frame = 1; frame < 200; frame += 13) {
      testing::scene(a).ticks = frame - 1;
      a.Draw(rows);
      testing::scene(a).ticks = frame;
      auto [top, bottom] = a.highlightRows();
      a.paint(rows, a.view(), top, bottom);
      a.Draw(whole);
      cairo_surface_flush(whole);
      cairo_surface_flush(rows);
      size_t bytes = size_t(cairo_image_surface_get_stride(whole)) * size_t(h);
      ASSERT_EQ(std::memcmp(cairo_image_surface_get_data(whole), cairo_image_surface_get_data(rows), bytes),
                0)
          << "k " << k << ", frame " << frame;
      // The highlight moved: the rows hold every pixel that changed.
      EXPECT_GT(bottom, top);
    }
    cairo_surface_destroy(whole);
    cairo_surface_destroy(rows);
  }
}

// While a cancelled run still ends, the build button is off and the message line says why; both come
// back by themselves when the run has ended.
TEST_F(Views, TheBuildButtonWaitsForACancelledRunToEnd) {
  testing::scene(a).manifest.Choices.clear();
  a.knowGame(a.state().Game, true);
  a.say(Tone::warning, "Stopped. Build again to carry on: finished steps are kept.");
  inRun([&](Run::State& r) {
    r.active = true;
    r.cancelled = std::make_shared<std::atomic<bool>>(true);
  });
  View v = a.view();
  EXPECT_TRUE(v.stopping);
  EXPECT_EQ(v.msg, "The last build is still stopping\u2026");
  auto has = [&](const ui::Rect& r) {
    return std::any_of(a.targets().begin(), a.targets().end(), [&](const ui::Hit& h) { return h.r == r; });
  };
  const ui::Rect buildButton{634, 478, 864, 532};
  ui::testing::Surface s(1, fonts.get());
  a.paint(s.surface, v, 0, 580);
  EXPECT_FALSE(has(buildButton));
  EXPECT_EQ(s.at(640, 505), ui::panel);
  needs();

  inRun([&](Run::State& r) { r.active = false; });  // the run has ended
  EXPECT_EQ(needs(), Repaint::all);
  v = a.view();
  EXPECT_EQ(v.msg, "Stopped. Build again to carry on: finished steps are kept.");
  a.paint(s.surface, v, 0, 580);
  EXPECT_TRUE(has(buildButton));
}

// Whether the folder holds the game is found by a background look: when the folder changes, and on the
// start screen again once a second, so files that appear later are seen.
TEST_F(Views, TheGameFolderIsLookedAtInTheBackground) {
  std::atomic<int> looks{0};
  testing::seams(a).holdsGame = [&](const manifest::Manifest& m, const std::string& dir) {
    looks++;
    return m.isGame(dir);
  };
  auto ticksUntil = [&](const std::function<bool()>& cond) {
    for (int i = 0; i < 2000 && !cond(); i++) {
      a.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
  };
  a.knowGame(a.state().Game, false);  // as load found it
  a.Update();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(looks, 0) << "the answer load found is kept for a second";
  kiln::testing::writeFile(tmp / "game/VAVAZAVA.EXE", "");
  a.Update();
  EXPECT_FALSE(a.view().gameReady);
  clock.moveSteady(std::chrono::seconds(1));
  EXPECT_TRUE(ticksUntil([&] { return a.view().gameReady; }));
  EXPECT_EQ(looks, 1);

  // Another folder is looked at in the next tick, whatever the screen.
  show(Page::done);
  testing::scene(a).state.Game = tmp / "elsewhere";
  EXPECT_TRUE(ticksUntil([&] { return looks == 2; }));
  show(Page::start);
  EXPECT_TRUE(ticksUntil([&] { return !a.lookingAtGame(); }));
  EXPECT_FALSE(a.view().gameReady);
}

// A look that blocks for two seconds (here: waiting on a gate the test opens, as a call into a sleeping
// network drive waits) holds up no frame, and no second look at the same folder piles up behind it.
TEST_F(Views, FramesKeepComingWhileALookAtTheFolderBlocks) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::atomic<int> looks{0};
  std::atomic<bool> returned{false};
  testing::seams(a).holdsGame = [&, opened](const manifest::Manifest& m, const std::string& dir) {
    if (looks++ == 0) {
      opened.wait();
      returned = true;
    }
    return m.isGame(dir);
  };
  kiln::testing::writeFile(tmp / "slow/VAVAZAVA.EXE", "");
  testing::scene(a).state.Game = tmp / "slow";
  // However the test ends, the look is let go before the record goes.
  struct Open {
    std::promise<void>& gate;
    bool done = false;
    void operator()() {
      if (!done) gate.set_value();
      done = true;
    }
    ~Open() { (*this)(); }
  } open{gate};
  ui::testing::Surface s(1, fonts.get());
  int painted = 0;
  for (int tick = 0; tick < 60; tick++) {  // two seconds of ticks
    ASSERT_TRUE(a.Update());
    View v = a.view();
    if (a.needsDraw(v) != Repaint::none) painted++;
    a.paint(s.surface, v, 0, 580);
    EXPECT_FALSE(v.gameReady);
    clock.moveSteady(std::chrono::milliseconds(500));  // a look would be due every other tick
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
  }
  EXPECT_FALSE(returned) << "the look did not block: the test shows nothing";
  EXPECT_EQ(testing::scene(a).ticks, 60);
  EXPECT_GT(painted, 0);
  EXPECT_EQ(looks, 1);

  open();  // the drive wakes up
  for (int i = 0; i < 2000 && (a.lookingAtGame() || !a.view().gameReady); i++) {
    a.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(a.view().gameReady);
}

// A run driven on the test clock against the step times of an earlier build: the download line with
// its speed, the time left counting the current step's rest, a step that runs over, the bar's fraction
// never going back, and the times this run records.
TEST_F(Views, TimeLeftFromTheLastBuildThroughARun) {
  testing::scene(a).state.Times = {
      {0, "Getting the kiln's source", 60}, {1, "Tools", 300}, {2, "Compiling", 900}, {3, "Packing", 120}};
  std::atomic<int64_t> bytes{-1};
  std::atomic<bool> release{false};
  testing::seams(a).fetchSource = [&](const std::string&, const std::string&, const std::string&,
                                      const fetch::FetchOptions& o) -> Result<fetch::Fetched> {
    int64_t told = -1;
    while (!release) {
      if (int64_t b = bytes; b != told) o.progress(told = b, 120'000'000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Error::msg("cancelled", ErrorKind::cancelled);
  };
  show(Page::work);
  ASSERT_TRUE(a.run().start({a.manifest(), a.state(), tmp / "root/zorbo-kiln", "abc", "", nullptr}, clock,
                            [](int64_t, const std::string&) {}));
  auto received = [&](int64_t b) {
    bytes = b;
    for (int i = 0; i < 5000 && a.run().snapshot(clock.steady(), 0, 0).received != b; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  received(10'000'000);
  clock.moveSteady(std::chrono::seconds(2));
  received(26'400'000);
  View v = a.view();
  EXPECT_EQ(v.download, "Downloading quillon/zorbo-kiln: 26 of 120 MB, 8.2 MB/s, about 1 min left");
  EXPECT_EQ(v.timeLine, "2s so far, about 23 min left.");  // 58 s of the download's step, then 1320

  struct Moment {
    const char* out;  // the setup's output first
    int seconds;      // then the clock moves
    const char* timeLine;
  } moments[] = {
      // The download line in progress is emptied first, as the pipeline does once the archive is whole.
      {"\r[1/3] Tools\n", 150, "2m32s so far, about 20 min left."},  // 150 of 300, then 900 and 120
      {"", 300, "7m32s so far, about 18 min left: taking longer than last time."},
      {"", 600, "17m32s so far, about 18 min left: taking longer than last time."},
      {"[2/3] Compiling\n", 0, "17m32s so far, about 17 min left."},
      {"[3/3] Packing\n", 30, "18m2s so far, about 2 min left."},
  };
  double fraction = 0;
  for (const Moment& m : moments) {
    a.run().out(m.out, nullptr);
    clock.moveSteady(std::chrono::seconds(m.seconds));
    v = a.view();
    EXPECT_EQ(v.timeLine, m.timeLine) << m.out << m.seconds;
    EXPECT_GT(v.fraction, fraction) << m.timeLine;
    fraction = v.fraction;
  }
  EXPECT_LT(fraction, 1.0);
  EXPECT_EQ(a.run().stepTimes(),
            (std::vector<manifest::StepTime>{
                {0, "Getting the kiln's source", 2}, {1, "Tools", 1050}, {2, "Compiling", 0}}));

  a.cancel();
  release = true;
  for (int i = 0; i < 5000 && !testing::runSettled(a); i++) {
    a.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(a.run().active());
  EXPECT_EQ(a.state().Times.size(), 4u) << "a cancelled run keeps the last build's times";
}

// Cancel asks first: the row turns into the question, Escape or "Keep building" goes back to the
// build, and only "Stop" cancels it.
TEST_F(Views, CancelAsksBeforeItStops) {
  show(Page::work);
  inRun([&](Run::State& r) {
    r.active = true;
    r.cancelled = std::make_shared<std::atomic<bool>>(false);
  });
  ui::testing::Surface s(1, fonts.get());
  auto frame = [&] {
    a.Update();
    a.paint(s.surface, a.view(), 0, 580);
    testing::scene(a).hits = a.targets();
  };
  auto cancelled = [&] {
    bool c = false;
    inRun([&](Run::State& r) { c = *r.cancelled; });
    return c;
  };
  frame();
  win.press(784, 538);  // Cancel
  frame();
  EXPECT_TRUE(a.view().askStop);
  EXPECT_EQ(a.page(), Page::work);
  EXPECT_FALSE(cancelled()) << "one press cancelled the build";
  win.key(Key::escape);
  frame();
  EXPECT_FALSE(a.view().askStop) << "Escape keeps building";
  win.press(784, 538);
  frame();
  win.press(784, 538);  // a second press in the same place: "Keep building"
  frame();
  EXPECT_FALSE(a.view().askStop);
  EXPECT_FALSE(cancelled());
  win.press(784, 538);
  frame();
  win.press(620, 538);  // "Stop"
  frame();
  EXPECT_TRUE(cancelled());
  EXPECT_EQ(a.page(), Page::start);
  EXPECT_FALSE(testing::scene(a).askStop);
  inRun([&](Run::State& r) { r.active = false; });
}

TEST(SpaceLine, FreeAndTooLittle) {
  struct Case {
    uint64_t free;
    std::optional<double> needed;
    const char* line;
    bool tooLittle;
  } cases[] = {
      {38'700'000'000, std::nullopt, "38 GB free", false},
      {38'700'000'000, 4.0, "38 GB free", false},
      {4'000'000'000, 4.0, "4.0 GB free", false},
      {3'990'000'000, 4.0, "Only 3.9 GB free: a build needs 4.0 GB.", true},
      {200'000'000, 12.0, "Only 0.2 GB free: a build needs 12 GB.", true},
      {0, 0.0, "0.0 GB free", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spaceLine(c.free, c.needed), std::make_pair(std::string(c.line), c.tooLittle));
}

// The start screen's free space comes from a background look (never the frame thread), again after the
// folder changes; with less than the manifest's space free, "Build my kiln" warns and still builds.
TEST_F(Views, FreeSpaceOfTheBuildFolderOnTheStartScreen) {
  testing::scene(a).manifest.Choices.clear();
  testing::scene(a).manifest.Space = 4;
  kiln::testing::writeFile(tmp / "game/VAVAZAVA.EXE", "");
  a.knowGame(a.state().Game, true);
  std::atomic<uint64_t> free{38'700'000'000};
  std::atomic<int> looks{0}, onFrameThread{0};
  std::vector<std::string> asked;
  std::mutex askedMu;
  const auto frameThread = std::this_thread::get_id();
  testing::seams(a).freeBytes = [&](const std::string& folder) -> std::optional<uint64_t> {
    if (std::this_thread::get_id() == frameThread) onFrameThread++;
    std::lock_guard<std::mutex> lock(askedMu);
    asked.push_back(folder);
    looks++;
    return free.load();
  };
  auto ticksUntil = [&](const std::function<bool()>& cond) {
    for (int i = 0; i < 2000 && !cond(); i++) {
      a.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
  };
  show(Page::start);
  EXPECT_EQ(a.view().space, "") << "nothing before the look has answered";
  ASSERT_TRUE(ticksUntil([&] { return a.view().space == "38 GB free"; }));
  EXPECT_FALSE(a.view().spaceShort);

  // Less than a build needs, seen at the next look (five seconds on), or at once in another folder.
  free = 2'500'000'000;
  a.Update();
  EXPECT_EQ(a.view().space, "38 GB free") << "looked again before five seconds";
  clock.moveSteady(std::chrono::seconds(5));
  ASSERT_TRUE(ticksUntil([&] { return a.view().spaceShort; }));
  EXPECT_EQ(a.view().space, "Only 2.5 GB free: a build needs 4.0 GB.");
  testing::scene(a).state.Root = tmp / "other";
  EXPECT_EQ(a.view().space, "") << "the old folder's answer is not shown for the new one";
  ASSERT_TRUE(ticksUntil([&] { return a.view().spaceShort; }));
  {
    std::lock_guard<std::mutex> lock(askedMu);
    EXPECT_EQ(asked.back(), tmp / "other");
  }
  EXPECT_EQ(onFrameThread, 0);

  ui::testing::Surface s(1, fonts.get());
  View v = a.view();
  a.paint(s.surface, v, 0, 580);
  EXPECT_EQ(s.at(640, 505), ui::warn) << "the build button in the warning colour";
  EXPECT_TRUE(std::any_of(a.targets().begin(), a.targets().end(), [](const ui::Hit& h) {
    return h.r == ui::Rect{634, 478, 864, 532};
  })) << "and still usable";
  int warned = 0;
  for (int y = 318; y < 338; y++)
    for (int x = 56; x < 658; x++) warned += s.at(x, y) == ui::warn;
  EXPECT_GT(warned, 0) << "the sentence in the warning colour";
}

}  // namespace
}  // namespace kiln::app

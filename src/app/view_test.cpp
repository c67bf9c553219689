#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/embedded.h"
#include "support/files.h"

namespace kiln::app {
namespace {

using testing::FakeScreen;
using testing::loadFonts;

using Repaint = App::Repaint;

struct View : ::testing::Test {
  kiln::testing::TempDir tmp;
  kiln::testing::ScopedEnv home{kiln::testing::kHomeVariable, tmp.path().c_str()};
  kiln::testing::ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  std::shared_ptr<ui::Fonts> fonts = loadFonts();
  App a{fonts};
  FakeScreen win{{100, 100, false, false}};

  void SetUp() override {
    a.attach(&win);
    a.m.Title = "Zorbo Rodi";
    a.m.Repo = "quillon/zorbo-kiln";
    a.m.Game.Name = "Zorbo Rodi";
    a.m.Game.Files = {"VAVAZAVA.EXE"};
    a.m.Note["default"] = "The first build takes a while.";
    a.m.Choices = {{"a", "Game A", "its own tools"}, {"b", "Game B", ""}};
    a.st.Root = tmp / "root";
    a.st.Game = tmp / "game";
    a.found = "Found in your Steam library";
    a.launchers = {tmp / "root/zorbo-kiln/Zorbo Rodi (kiln).sh"};
    a.reason = "Disk is full.";
    a.logPath = tmp / "x.log";
    a.games = {{"quillon/one", "One", "PC"}, {"quillon/two", "Two", "PS1"}};
    a.isBuilt = {false, true};
    std::lock_guard<std::mutex> lock(a.mu);
    a.con.reset("Getting the kiln's source");
    a.con.out("[3/12] Compiling\nwarning: x\n");
    a.start = Clock::now();
  }
  void TearDown() override { a.attach(nullptr); }

  void show(screen s) {
    std::lock_guard<std::mutex> lock(a.mu);
    a.scr = s;
  }
  // Under the lock, as the build task writes them.
  void guarded(const std::function<void()>& change) {
    std::lock_guard<std::mutex> lock(a.mu);
    change();
  }
};

struct Change {
  const char* what;
  screen on;
  std::function<void(View&)> apply;
};

TEST_F(View, EveryFieldAScreenShowsAsksForAWholeRepaint) {
  const std::vector<Change> changes = {
      {"the pointer", scrStart, [](View& v) { v.win.in.x = 640; }},
      {"the scale", scrStart, [](View& v) { v.a.k = 2; }},
      {"the message", scrStart, [](View& v) { v.a.msg = "Stopped."; }},
      {"the title", scrStart, [](View& v) { v.a.m.Title = "Other"; }},
      {"the accent", scrStart, [](View& v) { v.a.accent = ui::rgb(0x123456); }},
      {"the update notice", scrStart, [](View& v) { v.guarded([&] { v.a.newTag = "v0.2.0"; }); }},
      {"the screen", scrStart, [](View& v) { v.show(scrDone); }},
      {"the game's files", scrStart,
       [](View& v) { kiln::testing::writeFile(v.tmp / "game/VAVAZAVA.EXE", ""); }},
      {"the game folder", scrStart, [](View& v) { v.a.st.Game = v.tmp / "elsewhere"; }},
      {"where it was found", scrStart, [](View& v) { v.a.found = "The folder you chose before"; }},
      {"the build root", scrStart, [](View& v) { v.a.st.Root = v.tmp / "other"; }},
      {"the note", scrStart, [](View& v) { v.a.m.Note["default"] = "Shorter."; }},
      {"the requirements", scrStart, [](View& v) { v.a.m.Game.Files = {"ZORBO*.BIN"}; }},
      {"the step", scrWork, [](View& v) { v.guarded([&] { v.a.con.out("[4/12] Linking\n"); }); }},
      {"the elapsed seconds", scrWork,
       [](View& v) { v.guarded([&] { v.a.start -= std::chrono::seconds(1); }); }},
      {"the details", scrWork, [](View& v) { v.a.details = true; }},
      {"another launcher", scrDone,
       [](View& v) { v.a.launchers.push_back(v.tmp / "root/zorbo-kiln/B (kiln).sh"); }},
      {"the built commit", scrDone, [](View& v) { v.a.st.Built = "abc"; }},
      {"the reason", scrFail, [](View& v) { v.guarded([&] { v.a.reason = "Other."; }); }},
      {"the output's tail", scrFail, [](View& v) { v.guarded([&] { v.a.con.out("more\n"); }); }},
      {"the log", scrFail, [](View& v) { v.a.logPath.clear(); }},
      {"a ticked choice", scrChoose, [](View& v) { v.a.toggle("b"); }},
      {"a choice's label", scrChoose, [](View& v) { v.a.m.Choices[1].Label = "Game C"; }},
      {"the platform filter", scrPick, [](View& v) { v.a.plat = "PC"; }},
      {"a built game", scrPick, [](View& v) { v.a.isBuilt[0] = true; }},
  };
  for (const Change& c : changes) {
    SetUp();
    show(c.on);
    a.needsDraw();
    Repaint idle = c.on == scrWork ? Repaint::highlight : Repaint::none;
    EXPECT_EQ(a.needsDraw(), idle) << c.what;
    c.apply(*this);
    EXPECT_EQ(a.needsDraw(), Repaint::all) << c.what;
    EXPECT_EQ(a.needsDraw(), idle) << c.what << ", asked again";
  }
}

TEST_F(View, ConsoleLinesCountOnTheWorkScreenOnlyWithDetails) {
  show(scrWork);
  a.needsDraw();
  guarded([&] { a.con.out("hidden\n"); });
  EXPECT_EQ(a.needsDraw(), Repaint::highlight);
  a.details = true;
  EXPECT_EQ(a.needsDraw(), Repaint::all);
  guarded([&] { a.con.out("shown\n"); });
  EXPECT_EQ(a.needsDraw(), Repaint::all);
}

// The highlight's rows painted alone over the last frame give what a whole Draw gives.
TEST_F(View, HighlightRepaintEqualsAWholeDraw) {
  show(scrWork);
  for (double k : {1.0, 1.5, 2.0}) {
    a.k = win.k = k;
    int w = int(900 * k), h = int(580 * k);
    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_t* rows = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    for (int64_t frame = 1; frame < 200; frame += 13) {
      a.frame = frame - 1;
      a.Draw(rows);
      a.frame = frame;
      auto [top, bottom] = a.highlightRows();
      a.Draw(rows, top, bottom);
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

}  // namespace
}  // namespace kiln::app

// What the record's tests share: a window whose scale, pointer and input a test sets, and the embedded
// faces.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/embedded.h"
#include "app/window.h"
#include "sys/clock.h"
#include "ui/canvas.h"

namespace kiln::app::testing {

class FakeWindow : public Window {
 public:
  FakeWindow() = default;
  FakeWindow(double px, double py) : x(px), y(py) {}
  double k = 1;
  double x = -100, y = -100;  // the pointer starts outside the window
  Input in;                   // the next Update takes its events
  bool hand = false;
  std::vector<std::string> titles;   // every title set, in order
  std::vector<std::string> notices;  // every notification's summary, in order
  struct Progress {
    bool running;
    int64_t step, steps;
    bool operator==(const Progress&) const = default;
  };
  std::vector<Progress> progressShown;  // every progress change, in order
  std::vector<std::string> clipboard;   // every text put into the clipboard, in order
  std::string clipboardError;           // when set, setClipboard fails with it
  double scale() override { return k; }
  std::pair<double, double> pointer() override { return {x, y}; }
  Input input() override {
    Input taken = in;
    in.events.clear();
    return taken;
  }
  void setCursor(bool h) override { hand = h; }
  void setTitle(const std::string& t) override { titles.push_back(t); }
  void notify(const std::string& summary) override { notices.push_back(summary); }
  void progress(bool running, int64_t step, int64_t steps) override {
    progressShown.push_back({running, step, steps});
  }
  Error setClipboard(const std::string& text) override {
    if (!clipboardError.empty()) return Error::msg(clipboardError);
    clipboard.push_back(text);
    return {};
  }

  // A press at device (px, py), the pointer moved there, for the next Update.
  void press(double px, double py) {
    x = px;
    y = py;
    in.events.push_back(Event::pressAt(px, py));
  }
  void key(Key k) { in.events.push_back(Event::keyOf(k)); }
};

// A clock the test moves by hand: both parts start at the real time, and either can be moved forwards
// or backwards, from any thread.
class ManualClock : public sys::Clock {
 public:
  sys::Steady::time_point steady() const override {
    return steady0_ + std::chrono::nanoseconds(steadyMoved_);
  }
  sys::Wall::time_point wall() const override {
    return wall0_ + std::chrono::duration_cast<sys::Wall::duration>(std::chrono::nanoseconds(wallMoved_));
  }
  void moveSteady(std::chrono::nanoseconds d) { steadyMoved_ += d.count(); }
  void moveWall(std::chrono::nanoseconds d) { wallMoved_ += d.count(); }

 private:
  sys::Steady::time_point steady0_ = sys::Steady::now();
  sys::Wall::time_point wall0_ = sys::Wall::now();
  std::atomic<int64_t> steadyMoved_{0}, wallMoved_{0};
};

}  // namespace kiln::app::testing

namespace kiln::app {

// The record's insides that a test reads or sets to make a scene, as references into one record (frame
// thread): the game loaded and what load found, the page and what it shows, the painting's bookkeeping
// (the scale Layout stores, the ticks Update counts, the targets this tick's presses are tested against
// and those the last paint registered, whether the pointer was over one), the tour's saved frames and
// whether it asked the loop to end, and the picker (the catalog, all-games mode, each game's "built"
// mark, the platform filter).
struct Scene {
  manifest::Manifest& manifest;
  manifest::State& state;
  std::string& found;
  std::vector<std::string>& launchers;
  std::string& logPath;
  ui::Color& accent;
  Page& page;
  bool& details;  // the work page shows the console
  bool& askStop;  // the work page asks whether to stop the build
  double& scale;
  int64_t& ticks;
  std::vector<ui::Hit>& hits;
  std::vector<ui::Hit>& targets;
  bool& hovering;
  const int& shotsSaved;
  bool& quitting;
  std::vector<manifest::Entry>& games;
  bool& allGames;
  std::vector<bool>& isBuilt;
  std::string& platform;
};

// What only tests reach inside the record (App's friend).
struct TestingAccess {
  static Seams& seams(App& a) { return a.seams_; }
  static Scene scene(App& a) {
    return {.manifest = a.m_,
            .state = a.st_,
            .found = a.found_,
            .launchers = a.launchers_,
            .logPath = a.logPath_,
            .accent = a.accent_,
            .page = a.page_,
            .details = a.details_,
            .askStop = a.askStop_,
            .scale = a.k_,
            .ticks = a.frame_,
            .hits = a.hits_,
            .targets = a.nextHits_,
            .hovering = a.hover_,
            .shotsSaved = a.shotN_,
            .quitting = a.quitting_,
            .games = a.games_,
            .allGames = a.allGames_,
            .isBuilt = a.isBuilt_,
            .platform = a.plat_};
  }
  // Any thread: whether work waits in the queue for the next Update.
  static bool queued(App& a) {
    std::lock_guard<std::mutex> lock(a.mu_);
    return !a.later_.empty();
  }
};
}  // namespace kiln::app

namespace kiln::app::testing {

// The record's seams, for a test that replaces one after the record is made (before the use it changes).
inline Seams& seams(App& a) {
  return TestingAccess::seams(a);
}

// Frame thread. The record's insides for a test to read or set (Scene above).
inline Scene scene(App& a) {
  return TestingAccess::scene(a);
}

// Whether no run is under way and no outcome waits to be applied. The run queues its outcome before it
// stops being active, so the two looks in this order never miss one.
inline bool runSettled(App& a) {
  if (a.run().active()) return false;
  return !TestingAccess::queued(a);
}

inline std::shared_ptr<ui::Fonts> loadFonts() {
  auto f = ui::Fonts::load(embedded::fontRegular(), embedded::fontBold(), embedded::fontMono());
  EXPECT_TRUE(f.ok()) << f.error().text();
  return f.ok() ? *f : nullptr;
}

}  // namespace kiln::app::testing

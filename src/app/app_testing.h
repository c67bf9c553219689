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
  std::vector<std::string> clipboard;    // every text put into the clipboard, in order
  std::string clipboardError;            // when set, setClipboard fails with it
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
// What only tests reach inside the record (App's friend).
struct TestingAccess {
  static Seams& seams(App& a) { return a.seams_; }
  static manifest::Manifest& manifest(App& a) { return a.m_; }
  static manifest::State& state(App& a) { return a.st_; }
  static std::string& found(App& a) { return a.found_; }
  static std::vector<std::string>& launchers(App& a) { return a.launchers_; }
  static std::string& logPath(App& a) { return a.logPath_; }
  static ui::Color& accent(App& a) { return a.accent_; }
  static double& scale(App& a) { return a.k_; }
  static int64_t& ticks(App& a) { return a.frame_; }
  static std::vector<ui::Hit>& hits(App& a) { return a.hits_; }
  static std::vector<ui::Hit>& targets(App& a) { return a.nextHits_; }
  static bool& hovering(App& a) { return a.hover_; }
  static int shotsSaved(const App& a) { return a.shotN_; }
  static bool& quitting(App& a) { return a.quitting_; }
  static std::vector<manifest::Entry>& games(App& a) { return a.games_; }
  static bool& allGames(App& a) { return a.allGames_; }
  static std::vector<bool>& isBuilt(App& a) { return a.isBuilt_; }
  static std::string& platform(App& a) { return a.plat_; }
  static void show(App& a, Page p) { a.page_ = p; }
  static void showDetails(App& a, bool on) { a.details_ = on; }
  static bool askingStop(const App& a) { return a.askStop_; }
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

// Frame thread. The loaded manifest and its state, for a test to change in place.
inline manifest::Manifest& manifest(App& a) {
  return TestingAccess::manifest(a);
}
inline manifest::State& state(App& a) {
  return TestingAccess::state(a);
}
// Frame thread. What load and a run found (where the game is, the launchers, the build log) and the
// game's colour, for a test to set.
inline std::string& found(App& a) {
  return TestingAccess::found(a);
}
inline std::vector<std::string>& launchers(App& a) {
  return TestingAccess::launchers(a);
}
inline std::string& logPath(App& a) {
  return TestingAccess::logPath(a);
}
inline ui::Color& accent(App& a) {
  return TestingAccess::accent(a);
}

// Frame thread. The painting's bookkeeping, for a test to read or set: the scale Layout stores, the
// ticks Update counts, the targets this tick's presses are tested against (hits) and those the last
// paint registered (targets), whether the pointer was over one.
inline double& scale(App& a) {
  return TestingAccess::scale(a);
}
inline int64_t& ticks(App& a) {
  return TestingAccess::ticks(a);
}
inline std::vector<ui::Hit>& hits(App& a) {
  return TestingAccess::hits(a);
}
inline std::vector<ui::Hit>& targets(App& a) {
  return TestingAccess::targets(a);
}
inline bool& hovering(App& a) {
  return TestingAccess::hovering(a);
}

// Frame thread. The tour's saved frames so far, and whether it asked the loop to end (a test may ask too).
inline int shotsSaved(const App& a) {
  return TestingAccess::shotsSaved(a);
}
inline bool& quitting(App& a) {
  return TestingAccess::quitting(a);
}
// Frame thread. The picker, for a test to set: the catalog, all-games mode, each game's "built" mark
// and the platform filter.
inline std::vector<manifest::Entry>& games(App& a) {
  return TestingAccess::games(a);
}
inline bool& allGames(App& a) {
  return TestingAccess::allGames(a);
}
inline std::vector<bool>& isBuilt(App& a) {
  return TestingAccess::isBuilt(a);
}
inline std::string& platform(App& a) {
  return TestingAccess::platform(a);
}

// Frame thread. A scene for a test: page p shown with nothing else changed; the work page's console
// shown or hidden; whether the work page asks whether to stop the build.
inline void show(App& a, Page p) {
  TestingAccess::show(a, p);
}
inline void showDetails(App& a, bool on) {
  TestingAccess::showDetails(a, on);
}
inline bool askingStop(const App& a) {
  return TestingAccess::askingStop(a);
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

// The setup's console takes the keys for a setup that waits on its input: what reaches the setup, how
// the keyboard leaves the console for the page's buttons, the cursor, and the hint after a silence.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/app_testing.h"
#include "support/files.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using testing::FakeWindow;
using testing::ManualClock;

// What passes between a test and its fake setup; outlives the process the run drops.
struct Channel {
  std::mutex mu;
  std::condition_variable cv;
  std::string output;   // printed by the setup, not read yet
  std::string written;  // everything the run wrote to the setup
  bool ended = false;
};

// A setup process that prints what the test gives it and ends when told; it keeps whatever is written
// to it, even after its end, so that a write the run should have dropped shows.
class FakeSetup : public term::Proc {
 public:
  explicit FakeSetup(std::shared_ptr<Channel> c) : c_(std::move(c)) {}
  Result<size_t> Read(char* buf, size_t cap) override {
    std::unique_lock<std::mutex> lock(c_->mu);
    c_->cv.wait(lock, [&] { return !c_->output.empty() || c_->ended; });
    size_t n = std::min(cap, c_->output.size());
    c_->output.copy(buf, n);
    c_->output.erase(0, n);
    return n;
  }
  Error Write(std::string_view bytes) override {
    std::lock_guard<std::mutex> lock(c_->mu);
    c_->written += bytes;
    return {};
  }
  int64_t Pid() const override { return 0; }  // nothing for a kill to end
  uint32_t Wait() override { return 0; }

 private:
  std::shared_ptr<Channel> c_;
};

struct ConsoleInput : ::testing::Test {
  kiln::testing::TempDir tmp;
  kiln::testing::ScopedEnv home{kiln::testing::kHomeVariable, tmp.path().c_str()};
  kiln::testing::ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  std::shared_ptr<ui::Fonts> fonts = testing::loadFonts();
  ManualClock clock;  // before the record, which reads it until it is gone
  App a{fonts, Seams{&clock}};
  FakeWindow win;
  std::shared_ptr<Channel> setup = std::make_shared<Channel>();
  ui::testing::Surface frame{1, fonts.get()};

  void SetUp() override {
    a.attach(&win);
    testing::seams(a).fetchSource = [](const std::string&, const std::string&, const std::string&,
                                       const fetch::FetchOptions&) -> Result<fetch::Fetched> {
      return fetch::Fetched::workingCopy;
    };
    testing::seams(a).startSetup = [this](const std::string&, const std::string&,
                                          const std::vector<std::string>&) -> Result<std::unique_ptr<term::Proc>> {
      return std::unique_ptr<term::Proc>(new FakeSetup(setup));
    };
    manifest::Manifest m;
    m.Title = "Zorbo Rodi";
    m.Repo = "quillon/zorbo-kiln";
    m.Game.Name = "Zorbo Rodi";
    m.Game.Files = {"ZORBO.EXE"};
    m.Setup["default"] = {"setup"};
    m.Play = "Zorbo*";
    a.load(m);
    kiln::testing::writeFile(tmp / "game/ZORBO.EXE", "");
    testing::scene(a).state.Game = tmp / "game";
    testing::scene(a).state.Root = tmp / "root";
    a.build();
    ASSERT_EQ(a.page(), Page::work);
    tick();
  }
  void TearDown() override {
    end();
    while (!testing::runSettled(a)) {
      a.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    a.attach(nullptr);
  }

  // The setup prints s; returns once the console shows it at the end of its last line.
  void print(const std::string& s, const std::string& lastLine) {
    {
      std::lock_guard<std::mutex> lock(setup->mu);
      setup->output += s;
    }
    setup->cv.notify_all();
    for (int i = 0; i < 10000; i++) {
      Run::Snapshot run = a.run().snapshot(clock.steady(), 1, 0);
      if (run.input && !run.lines.empty() && run.lines.back() == lastLine) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the console never showed " << lastLine;
  }
  void end() {
    {
      std::lock_guard<std::mutex> lock(setup->mu);
      setup->ended = true;
    }
    setup->cv.notify_all();
  }
  std::string written() {
    std::lock_guard<std::mutex> lock(setup->mu);
    std::string w;
    w.swap(setup->written);
    return w;
  }
  // One tick with these events, then the frame drawn (its targets are the next tick's).
  void tick(std::vector<Event> events = {}) {
    win.in.events = std::move(events);
    a.Update();
    a.Draw(frame.surface);
  }
  void press(const std::string& label) {
    for (const ui::Hit& h : a.targets()) {
      if (h.name == label || (h.name.empty() && label.empty())) {
        tick({Event::pressAt(h.r.minX + 2, h.r.minY + 2)});
        tick();
        return;
      }
    }
    ADD_FAILURE() << "no target named " << label;
  }
  const ui::Hit* target(const std::string& name) {
    for (const ui::Hit& h : a.targets())
      if (h.name == name) return &h;
    return nullptr;
  }
};

// Showing the details gives the console the focus: text and the terminal's keys reach the setup, Escape
// and Tab leave it for the page's buttons (Cancel among them), a press on it takes the keys again.
TEST_F(ConsoleInput, KeysReachTheSetupWhileItsConsoleHasTheFocus) {
  print("Your name? ", "Your name? ");
  tick();
  ASSERT_NE(target("Show details"), nullptr);
  press("Show details");
  ASSERT_TRUE(a.view().consoleFocus);

  struct Case {
    Event e;
    std::string sent;
  } cases[] = {
      {Event::textOf("Zoë"), "Zoë"},
      {Event::keyOf(Key::backspace), "\x7f"},
      {Event::keyOf(Key::enter), "\r"},
      {Event::keyOf(Key::interrupt), "\x03"},
      {Event::keyOf(Key::up), "\x1b[A"},
      {Event::keyOf(Key::down), "\x1b[B"},
      {Event::keyOf(Key::right), "\x1b[C"},
      {Event::keyOf(Key::left), "\x1b[D"},
      {Event::keyOf(Key::space), ""},  // its text follows
      {Event::textOf(" "), " "},
  };
  for (const Case& c : cases) {
    tick({c.e});
    EXPECT_EQ(written(), c.sent) << "event " << c.e.kind << " key " << int(c.e.k) << " " << c.e.typed;
    EXPECT_EQ(a.page(), Page::work);
    EXPECT_TRUE(a.view().consoleFocus);
  }

  // Escape leaves the console for the details toggle; what is typed then reaches nothing, and Tab goes
  // on to Cancel, which Enter presses.
  tick({Event::keyOf(Key::escape)});
  View v = a.view();
  EXPECT_FALSE(v.consoleFocus);
  ASSERT_TRUE(v.ring);
  EXPECT_EQ(*v.ring, target("Hide details")->r);
  tick({Event::textOf("x"), Event::keyOf(Key::tab)});
  EXPECT_EQ(written(), "");
  EXPECT_EQ(*a.view().ring, target("Cancel")->r);
  tick({Event::keyOf(Key::enter)});
  tick();
  EXPECT_TRUE(a.view().askStop);
  tick({Event::keyOf(Key::escape)});  // keeps building
  tick();
  EXPECT_FALSE(a.view().askStop);

  // A press on the console gives it the keys again; Tab leaves it too.
  press("The setup's console: what you type goes to the setup");
  EXPECT_TRUE(a.view().consoleFocus);
  tick({Event::textOf("y"), Event::keyOf(Key::tab), Event::textOf("z")});
  EXPECT_EQ(written(), "y");
  EXPECT_FALSE(a.view().consoleFocus);

  // Once the setup has ended, the run holds no process: a write reaches nothing.
  press("The setup's console: what you type goes to the setup");
  end();
  for (int i = 0; i < 10000 && a.run().snapshot(clock.steady(), 0, 0).input; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(a.run().write("late"));
  tick({Event::textOf("late")});
  EXPECT_EQ(written(), "");
}

// The cursor stands after the last line's text, filled while the console has the focus and hollow
// otherwise; the console takes no keys and shows no cursor before the setup runs.
TEST_F(ConsoleInput, TheCursorStandsWhereTheSetupWaits) {
  print("Continue? ", "Continue? ");
  tick();
  press("Show details");
  View v = a.view();
  ASSERT_TRUE(v.input);
  ASSERT_FALSE(v.console.empty());
  EXPECT_EQ(v.console.back(), "Continue? ");
  ui::testing::Surface measure(1, fonts.get());
  double x = std::ceil(52 + ui::width(measure.f, "Continue? ", 12, ui::mono));
  double y = 265 + 15.5 * double(v.console.size() - 1);
  double w = ui::width(measure.f, "M", 12, ui::mono);
  EXPECT_EQ(frame.at(x + w / 2, y + 6), ui::dim) << "the filled cursor";
  EXPECT_EQ(frame.at(x + w + 3, y + 6), ui::consoleBox) << "nothing after it";

  tick({Event::keyOf(Key::escape)});
  tick();
  EXPECT_EQ(frame.at(x + w / 2, y + 6), ui::consoleBox) << "the hollow cursor's middle";
  EXPECT_EQ(frame.at(x + 0.5, y + 6), ui::dim) << "the hollow cursor's edge";
}

// After 15 s of silence with the last line unfinished, the page says the setup may be waiting and
// showing the details becomes its main action; output, or a last line that ended, takes it back.
TEST_F(ConsoleInput, ASilenceAfterAnUnfinishedLineSaysTheSetupMayBeWaiting) {
  const std::string hint = "The setup may be waiting for an answer.";
  struct Step {
    const char* out;        // printed first (nothing when null)
    const char* lastLine;   // the console's last line after it
    int seconds;            // then the clock moves
    bool waiting;
  } steps[] = {
      {"Checking tools\n", "", 60, false},  // a silence after a finished line asks nothing
      {"Overwrite? [y/N] ", "Overwrite? [y/N] ", 14, false},
      {nullptr, nullptr, 1, true},
      {"y", "Overwrite? [y/N] y", 0, false},  // the echo of a key is output
      {nullptr, nullptr, 15, true},
      {"\r\n", "", 30, false},
  };
  for (const Step& s : steps) {
    if (s.out) print(s.out, s.lastLine);
    clock.moveSteady(std::chrono::seconds(s.seconds));
    tick();
    View v = a.view();
    EXPECT_EQ(v.waiting, s.waiting) << (s.out ? s.out : "") << " +" << s.seconds << "s";
    EXPECT_EQ(v.msg, s.waiting ? hint : "") << (s.out ? s.out : "") << " +" << s.seconds << "s";
  }

  // Waiting, with the details hidden: Enter shows them, and the keys go to the setup.
  print("Press Enter to continue", "Press Enter to continue");
  clock.moveSteady(std::chrono::seconds(15));
  tick();
  View v = a.view();
  ASSERT_EQ(v.msg, hint);
  EXPECT_EQ(v.msgTone, Tone::warning);
  EXPECT_FALSE(v.details);
  tick({Event::keyOf(Key::enter)});
  tick({Event::keyOf(Key::enter)});
  EXPECT_TRUE(a.view().details);
  EXPECT_TRUE(a.view().consoleFocus);
  EXPECT_EQ(written(), "\r");
}

}  // namespace
}  // namespace kiln::app

// One Draw of each screen with typical content, at scale 1 and 2. The frame budget is one tick of
// 33.3 ms; a Draw should take a small share of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/embedded.h"
#include "support/files.h"

namespace {

using kiln::app::App;

struct Scene {
  const char* name;
  kiln::app::Page page;
};

void fill(App& a, const kiln::testing::TempDir& tmp, kiln::app::Page page) {
  kiln::app::testing::scene(a).manifest.Title = "Zorbo Rodi";
  kiln::app::testing::scene(a).manifest.Repo = "quillon/zorbo-kiln";
  kiln::app::testing::scene(a).manifest.Game.Name = "Zorbo Rodi";
  kiln::app::testing::scene(a).manifest.Game.Files = {"VAVAZAVA.EXE|ZORBO*.BIN|*.iso"};
  kiln::app::testing::scene(a).manifest.Note["default"] =
      "The first build takes 20 to 60 minutes and about 4 GB. Python and the build tools are installed if "
      "they are missing. Choose your CD's drive, a copy of its files, or the folder with ZORBO2_0.BIN in it.";
  kiln::testing::writeFile(tmp / "game/VAVAZAVA.EXE", "");
  kiln::app::testing::scene(a).state.Game = tmp / "game";
  a.knowGame(a.state().Game, true);
  kiln::app::testing::scene(a).state.Root = tmp / "root";
  kiln::app::testing::scene(a).found = "Found in your Steam library";
  kiln::app::testing::scene(a).page = page;
  a.run().edit([&](kiln::app::Run::State& r) {
    r.con.lines.clear();
    for (int i = 0; i < 40; i++) {
      r.con.lines.push_back(i % 3
                                ? "  compiling src/recompiled/function_" + std::to_string(i) + ".c"
                                : "[" + std::to_string(i / 3 + 1) + "/14] Iron Tide: finding every function");
    }
    r.con.step = 4;
    r.con.steps = 11;
    r.con.stepText = "Iron Tide: finding every function (about 15 minutes, once)";
    r.start = kiln::sys::Steady::now() - std::chrono::seconds(754);
  });
  kiln::app::testing::scene(a).details = true;
  kiln::app::testing::scene(a).launchers = {tmp / "root/zorbo-kiln/Iron Tide (kiln).cmd",
                                            tmp / "root/zorbo-kiln/Harbor Siege (kiln).cmd"};
  a.run().edit([&](kiln::app::Run::State& r) {
    r.reason =
        "The Visual Studio Build Tools did not install. Install them with 'Desktop development with C++', "
        "then run Setup.cmd again. The installer's own log names the component that failed; open it from "
        "the build folder if this happens again.";
  });
  kiln::app::testing::scene(a).logPath = "x";
  for (int i = 0; i < 12; i++) {
    kiln::app::testing::scene(a).manifest.Choices.push_back({"c" + std::to_string(i),
                                                             "Game number " + std::to_string(i + 1),
                                                             i % 2 ? "" : "Its own toolchain, about 300 MB"});
  }
  kiln::app::testing::scene(a).state.Picked = std::vector<std::string>{"c0", "c4", "c8"};
}

// A window whose every tick brings one turn of the wheel, down and up by turns: the picker's list moves
// on each frame, so that no frame finds its cached buttons still good.
class Wheel : public kiln::app::Window {
 public:
  double scale() override { return k; }
  std::pair<double, double> pointer() override { return {-100, -100}; }
  kiln::app::Input input() override {
    kiln::app::Input in;
    in.events.push_back(kiln::app::Event::wheel(down ? -1 : 1));
    down = !down;
    return in;
  }
  void setCursor(bool) override {}
  void setTitle(const std::string&) override {}
  double k = 1;
  bool down = true;
};

void BM_Draw(benchmark::State& state, kiln::app::Page page, double k, bool longLines = false,
             bool scrolling = false) {
  kiln::testing::TempDir tmp;
  auto fonts = kiln::ui::Fonts::load(kiln::embedded::fontRegular(), kiln::embedded::fontBold(),
                                     kiln::embedded::fontMono());
  if (!fonts.ok()) {
    state.SkipWithError(fonts.error().text().c_str());
    return;
  }
  App a(*fonts);
  fill(a, tmp, page);
  if (page != kiln::app::Page::choose) kiln::app::testing::scene(a).manifest.Choices.clear();
  if (page == kiln::app::Page::pick) {
    // The shipped catalog, every game shown, the first few built.
    auto games = kiln::manifest::loadCatalog(kiln::embedded::catalogJSON());
    if (!games.ok()) {
      state.SkipWithError(games.error().text().c_str());
      return;
    }
    kiln::app::testing::scene(a).games = *games;
    kiln::app::testing::scene(a).allGames = true;
    kiln::app::testing::scene(a).isBuilt.assign(a.games().size(), false);
    for (size_t i = 0; i < kiln::app::testing::scene(a).isBuilt.size(); i += 4)
      kiln::app::testing::scene(a).isBuilt[i] = true;
    if (scrolling) {
      // Sixty games: twenty rows, ten in view.
      for (size_t i = a.games().size(); i < 60; i++)
        kiln::app::testing::scene(a).games.push_back(a.games()[i % 29]);
      kiln::app::testing::scene(a).isBuilt.resize(a.games().size());
    }
  }
  if (longLines) {
    // The console full of 1,000-character lines, each its own text, as a setup that prints long lines
    // leaves it.
    a.run().edit([&](kiln::app::Run::State& r) {
      for (size_t i = 0; i < r.con.lines.size(); i++) {
        r.con.lines[i] = "  compiling " + std::to_string(i) + " " +
                         std::string(1000 - 12 - std::to_string(i).size() - 1, 'x');
      }
    });
  }
  kiln::app::testing::scene(a).scale = k;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(900 * k), int(580 * k));
  Wheel wheel;
  wheel.k = k;
  if (scrolling) a.attach(&wheel);
  for (auto _ : state) {
    if (scrolling) {
      a.Update();  // the turn of the wheel: the list moves three rows
    } else {
      kiln::app::testing::scene(a).ticks++;
    }
    a.Draw(s);
    benchmark::ClobberMemory();
  }
  a.attach(nullptr);
  cairo_surface_destroy(s);
}

#define SCREEN(name, page)                                                         \
  BENCHMARK_CAPTURE(BM_Draw, name##_k1, page, 1.0)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_Draw, name##_k2, page, 2.0)->Unit(benchmark::kMillisecond);

SCREEN(start, kiln::app::Page::start)
SCREEN(choose, kiln::app::Page::choose)
SCREEN(work, kiln::app::Page::work)
SCREEN(done, kiln::app::Page::done)
SCREEN(fail, kiln::app::Page::fail)
SCREEN(pick, kiln::app::Page::pick)
// The picker's list moving on every frame (the wheel), its cached buttons drawn again each time.
BENCHMARK_CAPTURE(BM_Draw, pick_scrolling_k1, kiln::app::Page::pick, 1.0, false, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Draw, pick_scrolling_k2, kiln::app::Page::pick, 2.0, false, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Draw, work_long_lines_k1, kiln::app::Page::work, 1.0, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Draw, work_long_lines_k2, kiln::app::Page::work, 2.0, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

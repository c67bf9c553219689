// A setup that prints one line of a megabyte (a minified file, a dumped buffer): the whole line through
// the console model as the build task hands it over in 4096-byte reads, then frames of the work screen
// with the details open, at scale 1 and 2. Each run reports the process's peak resident memory
// (peak_rss_MB), which holds for everything this program did up to then.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <string>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/embedded.h"
#include "ui/face.h"

namespace {

using kiln::app::App;

std::string megabyteLine() {
  std::string line;
  while (line.size() < (1u << 20))
    line += "function(a,b){return a.concat(b).map(x=>x*2)};var \u00e9t\u00e9=1;";
  return line + "\n";
}

double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void BM_MegabyteLineFrame(benchmark::State& state, double k) {
  auto fonts = kiln::ui::Fonts::load(kiln::embedded::fontRegular(), kiln::embedded::fontBold(),
                                     kiln::embedded::fontMono());
  if (!fonts.ok()) {
    state.SkipWithError(fonts.error().text().c_str());
    return;
  }
  App a(*fonts);
  kiln::app::testing::scene(a).manifest.Title = "Zorbo Rodi";
  kiln::app::testing::scene(a).manifest.Repo = "quillon/zorbo-kiln";
  kiln::app::testing::scene(a).page = kiln::app::Page::work;
  kiln::app::testing::scene(a).details = true;
  kiln::app::testing::scene(a).scale = k;
  std::string line = megabyteLine();
  for (size_t at = 0; at < line.size(); at += 4096)
    a.run().out(std::string_view(line).substr(at, 4096), nullptr);
  a.run().out("[3/9] after the long line\n", nullptr);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(900 * k), int(580 * k));
  for (auto _ : state) {
    kiln::app::testing::scene(a).ticks++;
    a.Draw(s);
    benchmark::ClobberMemory();
  }
  cairo_surface_destroy(s);
  state.counters["peak_rss_MB"] = peakMegabytes();
}

// The first frame after the line arrived, when nothing of it is shaped yet.
void BM_MegabyteLineFirstFrame(benchmark::State& state) {
  auto fonts = kiln::ui::Fonts::load(kiln::embedded::fontRegular(), kiln::embedded::fontBold(),
                                     kiln::embedded::fontMono());
  if (!fonts.ok()) {
    state.SkipWithError(fonts.error().text().c_str());
    return;
  }
  std::string line = megabyteLine();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 580);
  for (auto _ : state) {
    state.PauseTiming();
    App a(*fonts);
    kiln::app::testing::scene(a).page = kiln::app::Page::work;
    kiln::app::testing::scene(a).details = true;
    a.run().out(line, nullptr);
    (*fonts)->face(1, 12, kiln::ui::mono).shaped.clear();  // nothing of the line shaped yet
    (*fonts)->face(1, 12, kiln::ui::mono).shapedBytes = 0;
    state.ResumeTiming();
    a.Draw(s);
    benchmark::ClobberMemory();
  }
  cairo_surface_destroy(s);
  state.counters["peak_rss_MB"] = peakMegabytes();
}

BENCHMARK_CAPTURE(BM_MegabyteLineFrame, k1, 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MegabyteLineFrame, k2, 2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MegabyteLineFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

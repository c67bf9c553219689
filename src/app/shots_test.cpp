#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "app/app.h"
#include "app/app_testing.h"
#include "support/files.h"
#include "ui/controls.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using testing::FakeWindow;
using testing::loadFonts;

using kiln::testing::exists;
using kiln::testing::readFile;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;

// A saved screenshot, probed in logical pixels of the scale it was made at.
class Png {
 public:
  Png(const std::string& path, double k) : k_(k), s_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(s_); }
  Png(const Png&) = delete;
  Png& operator=(const Png&) = delete;

  bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(s_); }
  int height() const { return cairo_image_surface_get_height(s_); }
  ui::Color at(double x, double y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(s_) + int(std::floor(y * k_)) * cairo_image_surface_get_stride(s_);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[int(std::floor(x * k_))];
    return {uint8_t(p >> 16 & 255), uint8_t(p >> 8 & 255), uint8_t(p & 255), uint8_t(p >> 24)};
  }
  // How many device pixels of the logical box [x0, x1) by [y0, y1) are exactly c.
  int count(double x0, double y0, double x1, double y1, ui::Color c) const {
    int n = 0;
    for (double y = y0; y < y1; y += 1 / k_)
      for (double x = x0; x < x1; x += 1 / k_) n += at(x, y) == c;
    return n;
  }
  bool samePixels(const Png& o) const {
    if (width() != o.width() || height() != o.height()) return false;
    size_t bytes = size_t(cairo_image_surface_get_stride(s_)) * size_t(height());
    return std::equal(cairo_image_surface_get_data(s_), cairo_image_surface_get_data(s_) + bytes,
                      cairo_image_surface_get_data(o.s_));
  }

 private:
  double k_;
  cairo_surface_t* s_;
};

const ui::Color zorbo = ui::rgb(0xd9531e);  // the shipped manifest's accent

// A private home, configuration and temporary folder; the tour driven tick by tick as its own loop does
// it (platform/headless.cpp): Layout, Update, the scene, then Draws into a surface of the size Layout
// gave, each followed by the capture.
struct Tour : ::testing::Test {
  TempDir tmp;
  ScopedEnv home{kiln::testing::kHomeVariable, (tmp / "home").c_str()};
  ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  kiln::testing::ScopedTempFolder temp{(tmp / "tmp").c_str()};
  std::string shots = tmp / "shots";
  FakeWindow screen;

  void SetUp() override { std::filesystem::create_directories(tmp / "tmp"); }

  static std::unique_ptr<App> make(bool allGames) {
    auto made = App::newApp(allGames);
    EXPECT_TRUE(made.ok()) << made.error().text();
    return made.ok() ? std::move(*made) : nullptr;
  }
  // Runs the tour to its end and gives the tick whose Update ended the loop (0 if it never ended).
  int64_t run(App& a, int drawsPerTick = 1) {
    a.attach(&screen);
    a.tourInto(shots);
    cairo_surface_t* surface = nullptr;
    int64_t ended = 0;
    for (int tick = 0; tick < 200; tick++) {
      auto [w, h] = a.Layout(900, 580);
      if (!surface || cairo_image_surface_get_width(surface) != w ||
          cairo_image_surface_get_height(surface) != h) {
        if (surface) cairo_surface_destroy(surface);
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      }
      if (!a.Update()) {
        ended = testing::scene(a).ticks;
        break;
      }
      a.shotScene();
      for (int i = 0; i < drawsPerTick; i++) {
        a.Draw(surface);
        a.saveShot(surface);
      }
    }
    cairo_surface_destroy(surface);
    a.attach(nullptr);
    return ended;
  }
  std::set<std::string> written() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(shots, ec))
      names.insert(e.path().filename().string());
    return names;
  }
  std::string shot(int n) const { return shots + "/screen-" + std::to_string(n) + ".png"; }
};

struct ShippedTour : Tour, ::testing::WithParamInterface<std::pair<double, int>> {};
INSTANTIATE_TEST_SUITE_P(ScaleAndDraws, ShippedTour,
                         ::testing::Values(std::make_pair(1.0, 1), std::make_pair(1.0, 2),
                                           std::make_pair(2.0, 1)));

TEST_P(ShippedTour, SevenScenesThenTheEndAtTickFiftyEight) {
  auto [k, draws] = GetParam();
  screen.k = k;
  std::string stateFile = tmp / "config/kiln-launcher/zorbo-kiln.json";
  std::string saved = R"({"root": ")" + tmp / "root" + R"("})";
  writeFile(stateFile, saved);
  auto a = make(false);
  ASSERT_TRUE(a);
  EXPECT_EQ(run(*a, draws), 58);
  EXPECT_EQ(testing::scene(*a).shotsSaved, 7);
  EXPECT_EQ(written(), (std::set<std::string>{"screen-0.png", "screen-1.png", "screen-2.png", "screen-3.png",
                                              "screen-4.png", "screen-5.png", "screen-6.png"}));
  EXPECT_EQ(readFile(stateFile), saved);  // the tour never saves the state
  // No Steam folder in the shipped manifest: the demonstration file sits in "common" itself.
  EXPECT_TRUE(exists(tmp / "tmp/SteamLibrary/steamapps/common/VAVAZAVA.EXE"));

  std::vector<std::unique_ptr<Png>> png;
  for (int n = 0; n < 7; n++) {
    png.push_back(std::make_unique<Png>(shot(n), k));
    ASSERT_TRUE(png[n]->ok()) << n;
    EXPECT_EQ(png[n]->width(), int(900 * k)) << n;
    EXPECT_EQ(png[n]->height(), int(580 * k)) << n;
  }
  for (int i = 0; i < 7; i++)
    for (int j = i + 1; j < 7; j++) EXPECT_FALSE(png[i]->samePixels(*png[j])) << i << " and " << j;

  const Png &found = *png[0], &missing = *png[1], &work = *png[2], &console = *png[3], &done = *png[4],
            &failed = *png[5], &failedLong = *png[6];
  EXPECT_EQ(found.at(62, 167), ui::good);  // the status dot
  EXPECT_EQ(missing.at(62, 167), ui::warn);
  EXPECT_EQ(found.at(640, 505), zorbo);  // "Build my kiln", enabled only with the game found
  EXPECT_EQ(missing.at(640, 505), ui::panel);
  // The pictures show a system the game builds on, here too: its note, and nothing said in the warning
  // colour in its place.
  EXPECT_GT(found.count(36, 376, 864, 442, ui::dim), 0);
  EXPECT_EQ(found.count(36, 376, 864, 442, ui::warn), 0);
  EXPECT_EQ(work.at(250, 203), ui::progressFill(zorbo));  // step 4 of 11 fills 3/11 of the bar
  EXPECT_EQ(work.at(345, 203), ui::panel);                // past step 4's share, where the highlight moves
  EXPECT_EQ(work.at(850, 490), ui::bg);                   // no console box without details
  EXPECT_EQ(console.at(850, 480), ui::consoleBox);
  EXPECT_EQ(done.at(40, 225), zorbo);  // two Play buttons
  EXPECT_EQ(done.at(40, 297), zorbo);
  EXPECT_EQ(done.at(40, 369), ui::bg);
  EXPECT_GT(failed.count(36, 120, 300, 150, ui::bad), 0);  // "The build stopped" in the bad colour
  EXPECT_EQ(done.count(36, 120, 300, 150, ui::bad), 0);
  EXPECT_EQ(failed.at(40, 538), ui::edge);  // "Back"
  // The long reason takes four lines: the output's box starts below them.
  EXPECT_GT(failedLong.count(36, 232, 864, 256, ui::ink), 0);
  EXPECT_EQ(failedLong.at(450, 262), ui::bg);
  EXPECT_EQ(failedLong.at(450, 266), ui::consoleBox);
}

TEST_F(Tour, AllGamesSavesThePickerThenThePickerScrolledAndEndsAtTickEighteen) {
  auto a = make(true);
  ASSERT_TRUE(a);
  EXPECT_EQ(run(*a), 18);
  EXPECT_EQ(written(), (std::set<std::string>{"screen-0.png", "screen-1.png"}));
  Png picker(shot(0), 1), scrolled(shot(1), 1);
  ASSERT_TRUE(picker.ok());
  ASSERT_TRUE(scrolled.ok());
  EXPECT_EQ(picker.at(39, 126), ui::defaultAccent);  // "All games", the selected filter
  EXPECT_EQ(picker.at(39, 170), ui::edge);           // the first game's button
  EXPECT_EQ(picker.at(39, 520), ui::edge);           // the tenth row
  EXPECT_FALSE(picker.samePixels(scrolled));
  EXPECT_GT(a->games().size(), 29u + 10u);  // more games than the list shows
  EXPECT_GT(a->view().top, 0u);            // scrolled
  EXPECT_EQ(scrolled.at(39, 126), ui::defaultAccent);
}

TEST_F(Tour, FiveChoicesAddTheChooseSceneWithTheFirstAndFifthTicked) {
  auto m = manifest::loadManifest(R"({"title": "Harbor Siege", "repo": "quillon/harbor-siege-kiln",
    "accent": "#2a9d8f", "game": {"name": "Harbor Siege", "steam": "Harbor Siege",
    "files": ["HS?.EXE|hs.exe", "*.PAK", "data.bin"]},
    "choices": [{"id": "a", "label": "A"}, {"id": "b", "label": "B"}, {"id": "c", "label": "C"},
                {"id": "d", "label": "D"}, {"id": "e", "label": "E", "note": "the fifth"}]})");
  ASSERT_TRUE(m.ok()) << m.error().text();
  auto a = make(false);
  ASSERT_TRUE(a);
  a->load(*m);
  EXPECT_EQ(run(*a), 66);
  EXPECT_EQ(written().size(), 8u);
  std::string common = tmp / "tmp/SteamLibrary/steamapps/common/Harbor Siege/";
  for (const char* f : {"HSx.EXE", "game.PAK", "data.bin"}) EXPECT_TRUE(exists(common + f)) << f;

  Png found(shot(0), 1), choose(shot(7), 1);
  ASSERT_TRUE(choose.ok());
  EXPECT_EQ(found.at(62, 167), ui::good);  // the demonstration files satisfy the requirements
  const ui::Color teal = ui::rgb(0x2a9d8f);
  for (int i = 0; i < 5; i++) {
    double bx = 36 + (i % 3) * 277 + 14, by = 180 + (i / 3) * 64 + 17;
    EXPECT_EQ(choose.at(bx + 2, by + 11), i == 0 || i == 4 ? teal : ui::edge) << "choice " << i + 1;
  }
  EXPECT_EQ(choose.at(670, 537), teal);  // "Build 2", enabled
}

TEST_F(Tour, FolderAndFileErrorsAreIgnored) {
  writeFile(tmp / "a-file", "");
  shots = tmp / "a-file/shots";
  kiln::testing::ScopedTempFolder badTemp{(tmp / "a-file").c_str()};
  auto a = make(false);
  ASSERT_TRUE(a);
  EXPECT_EQ(run(*a), 58);
  EXPECT_EQ(testing::scene(*a).shotsSaved, 7);
  EXPECT_EQ(readFile(tmp / "a-file"), "");
}

}  // namespace
}  // namespace kiln::app

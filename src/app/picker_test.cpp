#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/embedded.h"
#include "app/picker.h"
#include "app/program_info.h"
#include "support/codehost.h"
#include "support/files.h"
#include "ui/button.h"
#include "ui/contrast.h"
#include "ui/test_surface.h"

namespace kiln::app {
namespace {

using testing::FakeWindow;
using testing::loadFonts;

using kiln::testing::CodeHost;
using kiln::testing::Fault;
using kiln::testing::readFile;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using ui::testing::Surface;

// A rectangle as "minX,minY maxX,maxY", for readable comparisons.
std::string box(const ui::Rect& r) {
  return std::to_string(r.minX) + "," + std::to_string(r.minY) + " " + std::to_string(r.maxX) + "," +
         std::to_string(r.maxY);
}
std::string box(int x0, int y0, int x1, int y1) {
  return box(ui::Rect{x0, y0, x1, y1});
}

const char* fetchedManifest = R"({"title": "Bramble Bastion", "repo": "quillon/bramble-bastion-kiln",
  "accent": "#1e90ff", "game": {"name": "Bramble Bastion", "files": ["BRAMBLE.XBE"]}, "play": "Bramble*"})";

// The all-games record of a program started with -all, in a home of its own, drawn at scale 1.
struct Picker : ::testing::Test {
  TempDir tmp;
  ScopedEnv home{kiln::testing::kHomeVariable, (tmp / "home").c_str()};
  ScopedEnv config{kiln::testing::kConfigVariable, (tmp / "config").c_str()};
  kiln::testing::ScopedTempFolder temp{tmp.path().c_str()};
  ScopedEnv api{"KILN_API_BASE", "http://127.0.0.1:9"};  // closed until a test starts its own host
  ScopedEnv raw{"KILN_RAW_BASE", "http://127.0.0.1:9"};
  std::unique_ptr<App> a;
  FakeWindow screen;
  std::unique_ptr<Surface> last;
  std::string commitBefore = commit();

  void SetUp() override {
    auto made = App::newApp(true);
    ASSERT_TRUE(made.ok()) << made.error().text();
    a = std::move(*made);
    a->attach(&screen);
  }
  void TearDown() override {
    if (a) a->attach(nullptr);
    commit() = commitBefore;  // process-wide: a pick replaces it
  }

  Surface& draw() {
    last = std::make_unique<Surface>(1, a->fonts());
    a->Layout(900, 580);
    a->Draw(last->surface);
    return *last;
  }
  // Draws, then presses the left button at (x, y) in one tick; the pointer then leaves the window, so
  // that no button is drawn hovered.
  // A press and the tick that takes it, the pointer then moved away: what the press shows is read before
  // the next tick, which may already bring a background answer.
  void press(int x, int y) {
    draw();
    screen.press(x, y);
    ASSERT_TRUE(a->Update());
    screen.x = screen.y = -100;
  }
  void click(int x, int y) {
    press(x, y);
    ASSERT_TRUE(a->Update());
  }
  // Ticks until cond holds; false after about ten seconds of ticks.
  bool tickUntil(const std::function<bool()>& cond) {
    for (int i = 0; i < 2000 && !cond(); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!a->Update()) return false;
    }
    return cond();
  }
  // The game targets of the last Draw: every target under the filter row.
  std::vector<ui::Rect> gameCells() const {
    std::vector<ui::Rect> out;
    for (const ui::Hit& h : a->targets())
      if (h.r.minY >= 158) out.push_back(h.r);
    return out;
  }
  // The filter buttons of the last Draw, left to right.
  std::vector<ui::Rect> filters() const {
    std::vector<ui::Rect> out;
    for (const ui::Hit& h : a->targets())
      if (h.r.minY == 110) out.push_back(h.r);
    return out;
  }
  // Index of the catalog entry with this title.
  size_t entry(const std::string& title) const {
    for (size_t i = 0; i < a->games().size(); i++)
      if (a->games()[i].Title == title) return i;
    ADD_FAILURE() << "no catalog entry " << title;
    return 0;
  }
  std::string stateFile(const std::string& name) const {
    return tmp / ("config/kiln-launcher/" + name + ".json");
  }
};

TEST(Platforms, MostGamesFirstTiesInCatalogOrder) {
  auto embedded = manifest::loadCatalog(embedded::catalogJSON());
  ASSERT_TRUE(embedded.ok()) << embedded.error().text();
  EXPECT_EQ(embedded->size(), 29u);
  EXPECT_EQ(platforms(*embedded),
            (std::vector<std::string>{"PC", "N64", "Game Boy Color", "Neo Geo", "Xbox", "Xbox 360"}));

  struct Case {
    std::vector<std::string> platforms;  // one catalog entry each, in order
    std::vector<std::string> want;
  } cases[] = {
      {{}, {}},
      {{"SNES"}, {"SNES"}},
      {{"A", "B", "B", "C", "A", "B"}, {"B", "A", "C"}},
      {{"C", "B", "A"}, {"C", "B", "A"}},
      {{"pc", "PC", "PC ", "PC"}, {"PC", "pc", "PC "}},  // compared exactly
      {{"", "X", ""}, {"", "X"}},
  };
  for (const Case& c : cases) {
    std::vector<manifest::Entry> entries;
    for (const std::string& p : c.platforms) entries.push_back({"o/n", "T", p});
    EXPECT_EQ(platforms(entries), c.want) << ::testing::PrintToString(c.platforms);
  }
}

// The picker keeps its buttons drawn from one Draw to the next: whatever it drew before (another button
// under the pointer, another filter, another scale), a frame is the one a fresh record draws.
TEST_F(Picker, AFrameIsTheOneAFreshRecordDraws) {
  auto frameOf = [](App& app, FakeWindow& s, double k, int px, int py) {
    s.k = k;
    s.x = px * k;
    s.y = py * k;
    EXPECT_TRUE(app.Update());
    app.Layout(900, 580);
    auto out = std::make_unique<Surface>(k, app.fonts());
    app.Draw(out->surface);
    cairo_surface_flush(out->surface);
    return out;
  };
  auto same = [](const Surface& x, const Surface& y) {
    size_t n =
        size_t(cairo_image_surface_get_stride(x.surface)) * size_t(cairo_image_surface_get_height(x.surface));
    return std::memcmp(cairo_image_surface_get_data(x.surface), cairo_image_surface_get_data(y.surface), n) ==
           0;
  };
  struct Step {
    double k;
    int px, py;
    std::string plat;  // "-": the filter as it is
  } steps[] = {
      {1, -100, -100, "-"}, {1, 100, 170, "-"}, {1, 400, 208, "-"},   {2, 400, 208, "-"},
      {1, 50, 120, "-"},    {1, 700, 246, "-"}, {1, -100, -100, "-"},
  };
  std::vector<std::string> platforms = kiln::app::platforms(a->games());
  ASSERT_GE(platforms.size(), 1u);
  for (const Step& st : steps) {
    auto kept = frameOf(*a, screen, st.k, st.px, st.py);
    auto made = App::newApp(true);
    ASSERT_TRUE(made.ok());
    FakeWindow freshScreen;
    (*made)->attach(&freshScreen);
    auto fresh = frameOf(**made, freshScreen, st.k, st.px, st.py);
    (*made)->attach(nullptr);
    EXPECT_TRUE(same(*kept, *fresh)) << st.k << " " << st.px << "," << st.py;
  }
  // The button under the pointer has the pixels of that button drawn on the bare background.
  {
    testing::scene(*a).platform.clear();
    auto kept = frameOf(*a, screen, 1, 100, 170);
    Surface alone(1, a->fonts());
    ui::Frame& f = alone.f;
    f.px = 100;
    f.py = 170;
    ui::button(f, 36, 158, 268, 32, ui::fit(f, a->games()[0].Title, 15, ui::regular, 228), false, true,
               [] {});
    if (testing::scene(*a).isBuilt[0]) ui::dot(f, 50, 174, ui::good);
    cairo_surface_flush(alone.surface);
    int stride = cairo_image_surface_get_stride(kept->surface);
    for (int y = 156; y < 192; y++) {
      EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(kept->surface) + y * stride + 34 * 4,
                            cairo_image_surface_get_data(alone.surface) + y * stride + 34 * 4, 272 * 4),
                0)
          << "row " << y;
    }
  }
  // Another filter: the grid packs other games into the cells.
  testing::scene(*a).platform = platforms.back();
  auto kept = frameOf(*a, screen, 1, 100, 170);
  auto made = App::newApp(true);
  ASSERT_TRUE(made.ok());
  FakeWindow freshScreen;
  (*made)->attach(&freshScreen);
  testing::scene(**made).platform = platforms.back();
  auto fresh = frameOf(**made, freshScreen, 1, 100, 170);
  (*made)->attach(nullptr);
  EXPECT_TRUE(same(*kept, *fresh));
}

TEST_F(Picker, FilterRowHasOneButtonPerPlatformAndTheSelectedOneIsPrimary) {
  EXPECT_EQ(a->page(), Page::pick);
  Surface& s = draw();
  auto row = filters();
  ASSERT_EQ(row.size(), 7u);  // "All games" and six platforms
  EXPECT_EQ(row[0].minX, 36);
  const char* labels[] = {"All games", "PC", "N64", "Game Boy Color", "Neo Geo", "Xbox", "Xbox 360"};
  double x = 36;
  for (size_t i = 0; i < row.size(); i++) {
    double w = ui::width(s.f, labels[i], 15, ui::regular) + 28 + (i == 0 ? 20 : 0);  // room for the dot
    EXPECT_EQ(row[i].minX, int(x)) << labels[i];
    EXPECT_EQ(row[i].maxX, int(x + w)) << labels[i];
    EXPECT_EQ(row[i].maxY, 142);
    x += w + 8;
  }
  // The face left of the label: accent for the selected filter, edge for the others.
  auto face = [&](const ui::Rect& r) { return last->at(r.minX + 3, 126); };
  EXPECT_EQ(face(row[0]), ui::defaultAccent);
  EXPECT_EQ(face(row[2]), ui::edge);
  // The selected one differs by its shape too: a dot in the label's colour before its label.
  EXPECT_EQ(last->at(row[0].minX + 12, 126), ui::accentLook(ui::defaultAccent).label);
  EXPECT_EQ(last->at(row[2].minX + 12, 126), ui::edge);

  click(row[2].minX + 5, 120);  // N64
  EXPECT_EQ(testing::scene(*a).platform, "N64");
  draw();
  row = filters();
  EXPECT_EQ(face(row[0]), ui::edge);
  EXPECT_EQ(face(row[2]), ui::defaultAccent);
  EXPECT_EQ(last->at(row[2].minX + 12, 126), ui::accentLook(ui::defaultAccent).label);

  // A platform seen once more in the catalog adds one button.
  testing::scene(*a).games.push_back({"o/solo", "Solo", "Dreamcast"});
  testing::scene(*a).isBuilt.push_back(false);
  draw();
  EXPECT_EQ(filters().size(), 8u);
}

TEST_F(Picker, GridShowsEveryGameOrPacksTheFilteredOnesFromTheFirstCell) {
  draw();
  auto cells = gameCells();
  ASSERT_EQ(cells.size(), 29u);
  EXPECT_EQ(box(cells[0]), box(36, 158, 304, 190));
  EXPECT_EQ(box(cells[4]), box(316, 196, 584, 228));
  EXPECT_EQ(box(cells[28]), box(316, 500, 584, 532));

  struct Case {
    std::string plat;
    std::vector<std::string> titles;  // the catalog's games of that platform, in catalog order
  } cases[] = {
      {"N64", {}},
      {"Neo Geo", {}},
      {"Xbox 360", {}},
  };
  for (Case& c : cases) {
    for (const manifest::Entry& e : a->games())
      if (e.Platform == c.plat) c.titles.push_back(e.Title);
    testing::scene(*a).platform = c.plat;
    draw();
    cells = gameCells();
    ASSERT_EQ(cells.size(), c.titles.size()) << c.plat;
    for (size_t n = 0; n < cells.size(); n++) {
      int x = 36 + int(n % 3) * 280, y = 158 + int(n / 3) * 38;
      EXPECT_EQ(box(cells[n]), box(x, y, x + 268, y + 32)) << c.plat << " " << n;
    }
    // The first cell belongs to the platform's first game: pressing it starts that game's fetch.
    CodeHost host;                                        // answers 404 to everything
    testing::seams(*a).hosts = fetch::fromEnvironment();  // the host that the record reads from now
    press(40, 170);
    EXPECT_EQ(a->message(), "Getting " + c.titles[0] + "\u2026") << c.plat;
    ASSERT_TRUE(tickUntil([&] { return a->messageTone() == Tone::failure; })) << a->message();
  }
}

TEST_F(Picker, BuiltGamesShowTheGreenDot) {
  writeFile(stateFile("zorbo-kiln"), R"({"root": "/r", "built": "abc"})");
  writeFile(stateFile("bramble-bastion-kiln"), R"({"root": "/r", "game": "/g"})");
  writeFile(stateFile("pocket-nebula-kiln"), R"({"built": )");
  writeFile(stateFile("pixel-pilgrim-kiln"), R"({"built": ""})");
  EXPECT_TRUE(built("quillon/zorbo-kiln"));
  EXPECT_FALSE(built("quillon/bramble-bastion-kiln"));
  EXPECT_FALSE(built("quillon/pocket-nebula-kiln"));
  EXPECT_FALSE(built("quillon/pixel-pilgrim-kiln"));
  EXPECT_FALSE(built("quillon/neon-ronin-kiln"));  // no state file

  // The flags are refilled each time the picker is entered.
  a->toPicker();
  auto dotAt = [&](size_t n) { return last->at(36 + (n % 3) * 280 + 14, 158 + (n / 3) * 38 + 16); };
  draw();
  EXPECT_EQ(dotAt(entry("Zorbo Rodi")), ui::good);
  for (const char* t : {"Bramble Bastion", "Pocket Nebula", "Pixel Pilgrim", "Neon Ronin"})
    EXPECT_EQ(dotAt(entry(t)), ui::edge) << t;

  writeFile(stateFile("neon-ronin-kiln"), R"({"built": "v1"})");
  draw();
  EXPECT_EQ(dotAt(entry("Neon Ronin")), ui::edge);  // not until the picker is entered again
  a->toPicker();
  draw();
  EXPECT_EQ(dotAt(entry("Neon Ronin")), ui::good);

  // With a filter the dot moves with its game's cell.
  testing::scene(*a).platform = "PC";
  draw();
  EXPECT_EQ(dotAt(0), ui::good);  // Zorbo Rodi is the first PC game
  EXPECT_EQ(dotAt(1), ui::edge);
}

TEST_F(Picker, SuccessfulPickLoadsTheReleaseAndAllGamesComesBack) {
  CodeHost host;
  testing::seams(*a).hosts = fetch::fromEnvironment();  // the host that the record reads from now
  host.releases("quillon/bramble-bastion-kiln",
                R"([{"tag_name": "v2.0-rc", "draft": true}, {"tag_name": "v1.4.0", "html_url": "x"}])");
  host.manifest("quillon/bramble-bastion-kiln", "v1.4.0", fetchedManifest);
  testing::scene(*a).platform = "Xbox";
  Surface& before = draw();
  auto pickerHeader = std::make_unique<Surface>(1, a->fonts());
  cairo_set_source_surface(pickerHeader->cr, before.surface, 0, 0);
  cairo_paint(pickerHeader->cr);

  press(40, 170);  // the only Xbox game
  EXPECT_EQ(a->message(), "Getting Bramble Bastion\u2026");
  ASSERT_TRUE(tickUntil([&] { return a->page() != Page::pick; })) << a->message();
  EXPECT_EQ(a->page(), Page::start);
  EXPECT_EQ(a->manifest().Title, "Bramble Bastion");
  EXPECT_EQ(a->manifest().Repo, "quillon/bramble-bastion-kiln");
  EXPECT_EQ(commit(), "v1.4.0");
  EXPECT_EQ(a->message(), "");
  EXPECT_EQ(a->accent(), ui::rgb(0x1e90ff));
  EXPECT_EQ(a->statePath(), stateFile("bramble-bastion-kiln"));
  EXPECT_EQ(screen.titles, (std::vector<std::string>{"Bramble Bastion \u2014 kiln launcher v0.1.0"}));

  // The header offers "All games" and nothing else, since no update check runs in this mode.
  draw();
  int header = 0;
  for (const ui::Hit& h : a->targets()) header += h.r.minY == 50;
  EXPECT_EQ(header, 1);
  click(740, 60);
  EXPECT_EQ(a->page(), Page::pick);
  EXPECT_EQ(a->manifest().Title, "");
  EXPECT_EQ(a->accent(), ui::defaultAccent);
  EXPECT_EQ(testing::scene(*a).platform, "Xbox");
  EXPECT_EQ(screen.titles.size(), 1u);  // the window keeps the game's title
  EXPECT_EQ(commit(), "v1.4.0");
  Surface& after = draw();
  EXPECT_EQ(after.differences(*pickerHeader, 0, 0, 900, 96), 0);  // default title and accent line
  EXPECT_EQ(host.requestsFor("/repos/quillon/bramble-bastion-kiln/releases"), 1);
}

TEST_F(Picker, FailedPickKeepsThePickerTheManifestAndTheCommit) {
  CodeHost host;
  testing::seams(*a).hosts = fetch::fromEnvironment();  // the host that the record reads from now
  testing::seams(*a).hosts.pause = [](long) { return true; };  // a busy host is waited for on no clock
  const std::string repo = "quillon/zorbo-kiln";
  const std::string list = "/repos/quillon/zorbo-kiln/releases";
  const std::string other = R"({"title": "Other", "repo": "quillon/other-kiln", "game": {"files": ["X"]}})";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string msg;
  } cases[] = {
      {"no release", [&] { host.releases(repo, "[]"); }, "No release of Zorbo Rodi was found."},
      {"only drafts", [&] { host.releases(repo, R"([{"tag_name": "v1", "draft": true}])"); },
       "No release of Zorbo Rodi was found."},
      {"forbidden", [&] { host.releases(repo, "{}", 403); },
       "No release of Zorbo Rodi was found (the code host answered 403)."},
      {"manifest missing", [&] { host.releases(repo, R"([{"tag_name": "v1"}])"); },
       "No release of Zorbo Rodi was found (the code host answered 404)."},
      {"busy", [&] { host.fault(list, Fault{.status = 429}); }, "The code host is busy; try again in a few minutes."},
      {"no host", [&] { testing::seams(*a).hosts.api = "http://127.0.0.1:9"; }, "The code host is not answering."},
      {"a release list of 2 MB",
       [&] {
         testing::seams(*a).hosts = fetch::fromEnvironment();
         host.fault(list, Fault{});
         host.releases(repo, std::string(2000000, ' ') + "[]");
       },
       "The release list is too large (2.0 MB)."},
      {"a manifest of 5 MB",
       [&] {
         host.releases(repo, R"([{"tag_name": "v3"}])");
         host.manifest(repo, "v3", std::string(5000000, ' ') + other);
       },
       "The manifest is too large (5.0 MB)."},
      {"a manifest of 50 MB, in pieces of 1 MB",
       [&] {
         host.manifest(repo, "v3", std::string(50000000, ' '));
         host.fault("/" + repo + "/v3/launcher/launcher.json", Fault{.trickleBytes = 1 << 20});
       },
       "The manifest is too large (50.0 MB)."},
      {"another project's manifest", [&] { host.manifest(repo, "v3", other); },
       "The manifest of Zorbo Rodi names another project (quillon/other-kiln)."},
  };
  for (const Case& c : cases) {
    c.arrange();
    a->say(Tone::note, "");
    click(40, 170);  // Zorbo Rodi
    ASSERT_TRUE(tickUntil([&] { return a->messageTone() == Tone::failure; })) << c.name << ": " << a->message();
    EXPECT_EQ(a->message(), c.msg) << c.name;
    EXPECT_EQ(a->page(), Page::pick) << c.name;
    EXPECT_EQ(a->manifest().Title, "") << c.name;
    EXPECT_EQ(a->manifest().Repo, "") << c.name;
    EXPECT_EQ(commit(), commitBefore) << c.name;
    EXPECT_TRUE(screen.titles.empty()) << c.name;
    EXPECT_EQ(a->message().find("http"), std::string::npos) << c.name;
  }
  // The details are the log's.
  EXPECT_NE(readFile(tmp / "config/kiln-launcher/launcher.log").find(host.base() + list + "?per_page=5: 403 Forbidden"),
            std::string::npos);

  // A manifest that does not decode is an error too.
  host.releases(repo, R"([{"tag_name": "v2"}])");
  host.manifest(repo, "v2", R"({"title": 5})");
  click(40, 170);
  ASSERT_TRUE(tickUntil([&] { return a->messageTone() == Tone::failure; })) << a->message();
  EXPECT_THAT(a->message(), ::testing::StartsWith("The manifest of Zorbo Rodi could not be read: "));
  EXPECT_EQ(a->page(), Page::pick);
  EXPECT_EQ(commit(), commitBefore);
}

TEST_F(Picker, APickThatEndsDuringABuildIsDropped) {
  // Two picks in flight: the first to arrive is loaded and built; the late one must not pull the screen
  // away from the running build.
  manifest::Manifest other;
  other.Title = "Late";
  other.Repo = "quillon/late-kiln";
  a->load(*manifest::loadManifest(fetchedManifest));
  testing::scene(*a).page = Page::work;
  a->say(Tone::note, "");
  a->applyPick({"quillon/late-kiln", "Late", "PC"}, fetch::Release{other, "v9"});
  a->applyPick({"quillon/late-kiln", "Late", "PC"}, Error::msg("boom"));
  EXPECT_EQ(a->page(), Page::work);
  EXPECT_EQ(a->manifest().Title, "Bramble Bastion");
  EXPECT_EQ(a->message(), "");
  EXPECT_EQ(commit(), commitBefore);
  EXPECT_TRUE(screen.titles.empty());
}

}  // namespace
}  // namespace kiln::app

namespace kiln::app {
namespace {

// The picker over a catalog of 60 games ("Game 01" to "Game 60", one platform): twenty rows, ten in
// view, so the first row in view goes from 0 to 10.
struct LongList : Picker {
  void SetUp() override {
    Picker::SetUp();
    fill(*a);
  }
  static void fill(App& app) {
    testing::scene(app).games.clear();
    for (int i = 1; i <= 60; i++) {
      char title[16];
      std::snprintf(title, sizeof title, "Game %02d", i);
      testing::scene(app).games.push_back({"quillon/game-" + std::to_string(i) + "-kiln", title, "PC"});
    }
    app.toPicker();
  }
  // One tick for each event, each after the frame the one before it changed; then the frame.
  void events(const std::vector<Event>& es) {
    for (const Event& e : es) {
      draw();
      screen.in.events.push_back(e);
      ASSERT_TRUE(a->Update());
    }
    draw();
  }
  // The focused game's catalog index, -1 for none (or a target that is not a game).
  long focusedGame() {
    auto game = pickTargetGame(a->view().ringId);
    return game ? long(*game) : -1;
  }
  // The registered target of catalog game i in the last frame.
  const ui::Hit* gameHit(size_t i) const {
    for (const ui::Hit& h : a->targets())
      if (h.id == pickTargetId(i)) return &h;
    return nullptr;
  }
};

Event key(Key k) {
  return Event::keyOf(k);
}

// Every way of moving through the list, and where it leaves the rows in view and the focus: the focused
// game is always in view, drawn and ringed.
TEST_F(LongList, TheKeysAndTheWheelMoveTheListAndTheFocusedGameStaysInView) {
  const Event wheelDown = Event::wheel(-1), wheelUp = Event::wheel(1);
  struct Case {
    std::vector<Event> events;
    size_t top;
    long focused;  // catalog index, -1: no game
  } cases[] = {
      {{key(Key::end)}, 10, 59},
      {{key(Key::end), key(Key::home)}, 0, 0},
      {{key(Key::pageDown)}, 10, -1},  // nothing focused: the list moves alone
      {{key(Key::home), key(Key::pageDown)}, 10, 30},
      {{key(Key::home), key(Key::pageDown), key(Key::pageDown)}, 10, 57},  // as far as the list goes
      {{key(Key::end), key(Key::pageUp)}, 0, 29},
      {{key(Key::home), key(Key::right), key(Key::down)}, 0, 4},
      {{key(Key::home), key(Key::right), key(Key::right), key(Key::right)}, 0, 2},  // the edge keeps it
      {{key(Key::end), key(Key::up)}, 10, 56},
      {{key(Key::end), key(Key::down)}, 10, 59},
      {{key(Key::home), key(Key::up)}, 0, -1},  // up to the filter row
      // Down past the last row in view scrolls one row at a time.
      {std::vector<Event>(11, key(Key::down)), 0, 27},  // the first to the filter row, then row by row
      {std::vector<Event>(12, key(Key::down)), 1, 30},
      {{key(Key::end), key(Key::backTab), key(Key::backTab), key(Key::backTab)}, 10, 56},
      {{key(Key::tab), key(Key::tab)}, 0, -1},  // the filter row first
      {{wheelDown}, 3, -1},
      {std::vector<Event>(5, wheelDown), 10, -1},
      {{wheelDown, wheelDown, wheelUp}, 3, -1},
      {{Event::wheel(-2)}, 6, -1},
      // The wheel takes the focused game along to the nearest row in view, in its column.
      {{key(Key::home), key(Key::right), wheelDown}, 3, 10},
      {{key(Key::end), wheelUp, wheelUp}, 4, 41},
  };
  for (const Case& c : cases) {
    SetUp();  // a fresh record each time
    events(c.events);
    EXPECT_EQ(a->view().top, c.top) << ::testing::PrintToString(&c - cases);
    EXPECT_EQ(focusedGame(), c.focused) << ::testing::PrintToString(&c - cases);
    if (c.focused < 0) continue;
    const ui::Hit* h = gameHit(size_t(c.focused));
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->hidden);
    EXPECT_GE(h->r.minY, pickListTop);
    EXPECT_LE(h->r.maxY, pickListBottom);
    EXPECT_EQ(last->at(h->r.minX - 3, (h->r.minY + h->r.maxY) / 2), ui::defaultAccent) << "the ring";
  }
}

// Presses land on the rows as they are drawn: after scrolling, the first cell is another game, the
// rows out of view take no press, and the scroll bar's track moves the list to the point pressed.
TEST_F(LongList, PressesMeetTheScrolledRowsAndTheScrollBar) {
  events({Event::wheel(-2)});  // rows 6 to 15 in view
  const ui::Hit* first = gameHit(18);
  ASSERT_TRUE(first);
  EXPECT_EQ(box(first->r), box(36, 158, 304, 190));
  EXPECT_EQ(last->at(40, 174), ui::edge) << "the row is drawn where it is";
  ASSERT_TRUE(gameHit(0));
  EXPECT_TRUE(gameHit(0)->hidden);
  EXPECT_TRUE(gameHit(59)->hidden);

  CodeHost host;
  testing::seams(*a).hosts = fetch::fromEnvironment();
  press(40, 170);
  EXPECT_EQ(a->message(), "Getting Game 19\u2026");
  ASSERT_TRUE(tickUntil([&] { return a->messageTone() == Tone::failure; })) << a->message();

  // The track beside the list, its thumb in the panel's outline colour where the rows in view are.
  auto bar = pickScrollBar(60, 6);
  ASSERT_TRUE(bar);
  draw();
  EXPECT_EQ(last->at(877, (bar->thumb.minY + bar->thumb.maxY) / 2), ui::outline);
  EXPECT_EQ(last->at(877, bar->thumb.minY - 4), ui::panel);
  press(877, pickListBottom - 2);
  EXPECT_EQ(a->view().top, 10u);
  press(877, pickListTop + 1);
  EXPECT_EQ(a->view().top, 0u);
  press(877, (pickListTop + pickListBottom) / 2);
  EXPECT_EQ(a->view().top, 5u);
  // Held down, the pressed bar follows the pointer until the button goes up.
  screen.in.held = true;
  press(877, pickListTop + 1);
  EXPECT_EQ(a->view().top, 0u);
  screen.x = 877;
  screen.y = pickListBottom - 2;
  ASSERT_TRUE(a->Update());
  EXPECT_EQ(a->view().top, 10u) << "dragged to the bottom";
  screen.y = (pickListTop + pickListBottom) / 2;
  ASSERT_TRUE(a->Update());
  EXPECT_EQ(a->view().top, 5u) << "and back to the middle";
  screen.in.held = false;
  ASSERT_TRUE(a->Update());
  screen.in.held = true;  // a button held down elsewhere moves nothing
  screen.y = pickListTop + 1;
  ASSERT_TRUE(a->Update());
  EXPECT_EQ(a->view().top, 5u) << "let go";
  screen.in.held = false;

  // Tab passes the bar by: from the last game it wraps to the first filter.
  events({key(Key::end), key(Key::tab)});
  EXPECT_EQ(a->view().ring, filters()[0]);

  // A list that fits has no bar.
  EXPECT_FALSE(pickScrollBar(30, 0));
  EXPECT_TRUE(pickScrollBar(31, 0));
}

// Typed letters filter the list by title, letter case aside, from its first row; Backspace takes the
// last letter back, Space extends a filter but starts none (it presses the focused game), and Escape
// clears it. The filter is shown beside the platform filters.
TEST_F(LongList, TypedLettersFilterTheListByTitle) {
  auto titles = [&] {
    std::vector<std::string> out;
    for (const ui::Hit& h : a->targets())
      if (auto g = pickTargetGame(h.id)) out.push_back(a->games()[*g].Title);
    return out;
  };
  events({Event::wheel(-3), Event::textOf("7")});
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"Game 07", "Game 17", "Game 27", "Game 37", "Game 47", "Game 57"}));
  EXPECT_EQ(a->view().top, 0u) << "a new filter starts at the top";
  EXPECT_EQ(a->view().query, "7");
  EXPECT_EQ(last->at(40, 174), ui::edge) << "Game 07 in the first cell";
  EXPECT_EQ(last->at(40, 250), ui::bg) << "nothing in the third row";
  EXPECT_FALSE(pickScrollBar(6, 0));

  events({key(Key::backspace), Event::textOf("GAME 5")});
  EXPECT_EQ(titles().size(), 10u) << "Game 50 to Game 59";
  EXPECT_EQ(titles()[0], "Game 50");
  events({key(Key::backspace), key(Key::backspace), key(Key::space), Event::textOf("6")});
  EXPECT_EQ(a->view().query, "GAME 6");
  EXPECT_EQ(titles(), std::vector<std::string>{"Game 60"});
  events({Event::textOf("x")});
  EXPECT_TRUE(titles().empty());
  events({key(Key::escape)});
  EXPECT_EQ(a->view().query, "");
  EXPECT_EQ(titles().size(), 60u);

  // Space alone is no filter: it presses the focused game.
  CodeHost host;
  testing::seams(*a).hosts = fetch::fromEnvironment();
  events({key(Key::home), Event::textOf(" "), key(Key::space)});
  EXPECT_EQ(a->view().query, "");
  EXPECT_EQ(a->message(), "Getting Game 01\u2026");
  ASSERT_TRUE(tickUntil([&] { return a->messageTone() == Tone::failure; })) << a->message();
  // Escape with no filter does nothing on the picker; a multi-byte letter goes back whole.
  events({key(Key::escape), Event::textOf("é"), key(Key::backspace)});
  EXPECT_EQ(a->page(), Page::pick);
  EXPECT_EQ(a->view().query, "");
}

// The cached layer follows the list: a frame after any run of scrolls and filters is the one a fresh
// record draws at the same place.
TEST_F(LongList, AScrolledFrameIsTheOneAFreshRecordDraws) {
  struct Step {
    std::vector<Event> kept;   // what the kept record gets, tick by tick
    std::vector<Event> fresh;  // what brings a fresh record there at once
  } steps[] = {
      {{Event::wheel(-1)}, {Event::wheel(-1)}},
      {{Event::wheel(-1), Event::wheel(-1)}, {Event::wheel(-3)}},
      {{key(Key::pageUp)}, {}},
      {{Event::textOf("1")}, {Event::textOf("1")}},
      {{Event::textOf("5"), key(Key::backspace), key(Key::escape), Event::wheel(-5)}, {Event::wheel(-5)}},
  };
  for (const Step& st : steps) {
    events(st.kept);
    auto made = App::newApp(true);
    ASSERT_TRUE(made.ok());
    App& fresh = **made;
    fill(fresh);
    FakeWindow freshScreen;
    fresh.attach(&freshScreen);
    Surface out(1, fresh.fonts());
    fresh.Layout(900, 580);
    for (const Event& e : st.fresh) {
      fresh.Draw(out.surface);
      freshScreen.in.events.push_back(e);
      ASSERT_TRUE(fresh.Update());
    }
    fresh.Draw(out.surface);
    cairo_surface_flush(out.surface);
    fresh.attach(nullptr);
    EXPECT_EQ(fresh.view().top, a->view().top);
    size_t n = size_t(cairo_image_surface_get_stride(out.surface)) *
               size_t(cairo_image_surface_get_height(out.surface));
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(out.surface),
                          cairo_image_surface_get_data(last->surface), n),
              0)
        << ::testing::PrintToString(&st - steps);
  }
}

}  // namespace
}  // namespace kiln::app

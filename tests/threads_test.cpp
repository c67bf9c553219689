// Every background task of the program against a frame loop that updates and draws without pause: the
// build task with its setup, the update check, a pick, folder dialogs, and a cancel from the frame
// thread. Under ThreadSanitizer (make test-tsan) a data race between any of them fails this test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/embedded.h"
#include "app/program_info.h"
#include "support/codehost.h"
#include "support/files.h"
#include "support/zipbuilder.h"
#include "ui/test_surface.h"

namespace kiln {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::writeFile;
using testing::ZipBuilder;

class StillWindow : public app::Window {
 public:
  double scale() override { return 1; }
  std::pair<double, double> pointer() override { return {-100, -100}; }
  app::Input input() override { return {}; }
  void setCursor(bool) override {}
  void setTitle(const std::string&) override {}
};

// A setup that talks a lot: step lines, redrawn progress, colours, then a launcher.
const char* chattySetup = R"(#!/bin/sh
i=0
while [ $i -lt 400 ]; do
  printf '\033[1m[%d/40]\033[0m line %d\n  progress\r  done\r\n' $((i / 10 + 1)) $i
  i=$((i + 1))
done
printf '#!/bin/sh\n' > 'Demo.sh'
)";

// Waits in the setup until the file "go" appears beside it, printing all the while.
const char* waitingSetup = R"(#!/bin/sh
echo '[1/2] Waiting'
while [ ! -e go ]; do echo tick; sleep 0.01; done
)";

// The folder dialog: prints the folder in the file "answer" beside it.
const char* fakeZenity = "#!/bin/sh\nsleep 0.05\ncat \"$(dirname \"$0\")/answer\"\n";

struct Threads : ::testing::Test {
  testing::TempDir home;
  std::string bin = home / "bin";
  ScopedEnv homeVar{"HOME", home.path().c_str()};
  ScopedEnv configVar{"XDG_CONFIG_HOME", (home.path() + "/.config").c_str()};
  ScopedEnv tmpVar{"TMPDIR", (home.path() + "/tmp").c_str()};
  ScopedEnv pathVar{
      "PATH", (bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")).c_str()};
  testing::CodeHost host;
  std::shared_ptr<ui::Fonts> fonts =
      *ui::Fonts::load(embedded::fontRegular(), embedded::fontBold(), embedded::fontMono());
  app::App a{fonts};
  StillWindow screen;
  ui::testing::Surface surface{1, fonts.get()};
  std::string gameDir = home / "game";
  std::string savedCommit = app::commit();

  void SetUp() override {
    writeFile(home / "tmp/.keep", "");
    writeFile(gameDir + "/demo.dat", "the user's own copy");
    writeFile(bin + "/zenity", fakeZenity, 0755);
    writeFile(bin + "/answer", gameDir + "\n");
    a.attach(&screen);
  }
  void TearDown() override {
    a.attach(nullptr);
    app::commit() = savedCommit;
  }

  static manifest::Manifest demo() {
    manifest::Manifest m;
    m.Title = "Demo";
    m.Repo = "quillon/demo-kiln";
    m.Game.Name = "Demo";
    m.Game.Files = {"demo.dat"};
    m.Setup["linux"] = {"sh", "setup.sh"};
    m.Play = "Demo*";
    return m;
  }

  // Runs frames (Update, then Draw) until done holds; false when it does not within a minute.
  bool frames(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a.Update();
      a.Draw(surface.surface);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool runEnded() { return app::testing::runSettled(a); }
};

TEST_F(Threads, BuildUpdateCheckAndDialogBesideTheFrameLoop) {
  host.releases("quillon/demo-kiln", R"([{"tag_name": "v9.9.9", "html_url": "https://example.invalid/r"}])");
  host.archive("quillon/demo-kiln", app::commit(),
               ZipBuilder().file("top/setup.sh", chattySetup, 0755).bytes());
  a.load(demo());
  app::testing::scene(a).state.Game = gameDir;
  a.startUpdateCheck();
  a.build();
  a.chooseGame();  // its answer arrives while the build runs
  ASSERT_TRUE(frames([&] { return runEnded() && a.found() == "Chosen by you"; })) << a.page();
  EXPECT_EQ(a.page(), app::Page::done);
  EXPECT_EQ(a.state().Built, app::commit());
  ASSERT_TRUE(frames([&] { return !a.newRelease().tag.empty(); }));
  EXPECT_EQ(a.run().snapshot({}, 0, 0).step, 40);
  EXPECT_EQ(a.newRelease().tag, "v9.9.9");
}

TEST_F(Threads, CancelFromTheFrameThreadWhileTheSetupPrints) {
  host.archive("quillon/demo-kiln", app::commit(),
               ZipBuilder().file("top/setup.sh", waitingSetup, 0755).bytes());
  // All-games mode: after a cancel the header offers "All games" while the cancelled run still ends.
  app::testing::scene(a).games = {{"quillon/demo-kiln", "Demo", "PC"}};
  app::testing::scene(a).allGames = true;
  for (int round = 0; round < 5; round++) {
    a.load(demo());
    app::testing::scene(a).state.Game = gameDir;
    a.build();
    ASSERT_TRUE(frames([&] {
      bool running = false;
      a.run().edit([&](app::Run::State& r) { running = r.con.step == 1 && r.pid != 0; });
      return running;
    })) << "round "
        << round;
    a.cancel();
    if (round % 2 == 1) a.toPicker();
    ASSERT_TRUE(frames([&] { return runEnded(); })) << "round " << round;
    EXPECT_EQ(a.page(), round % 2 == 1 ? app::Page::pick : app::Page::start) << "round " << round;
  }
}

TEST_F(Threads, APickBesideTheFrameLoop) {
  manifest::Entry e{"quillon/picked-kiln", "Picked Game", "PC"};
  std::string list =
      host.releases(e.Repo, R"([{"tag_name": "v2.0.0", "html_url": "https://example.invalid/p"}])");
  host.fault(list, {0, 300, -1, false, 0, 0});  // so that the other pick's failure arrives first
  host.manifest(e.Repo, "v2.0.0", R"({"title": "Picked Game", "repo": "quillon/picked-kiln"})");
  app::testing::scene(a).games = {e, {"quillon/other-kiln", "Other", "N64"}};
  app::testing::scene(a).allGames = true;
  a.toPicker();
  a.pick(e);
  a.pick(a.games()[1]);  // has no release
  bool sawFailure = false;
  ASSERT_TRUE(frames([&] {
    sawFailure = sawFailure || a.message() == "No release of Other was found (the code host answered 404).";
    return a.manifest().Title == "Picked Game";
  })) << a.message();
  EXPECT_TRUE(sawFailure);
  EXPECT_EQ(a.message(), "");
  EXPECT_EQ(app::commit(), "v2.0.0");
  EXPECT_EQ(a.page(), app::Page::start);
}

}  // namespace
}  // namespace kiln

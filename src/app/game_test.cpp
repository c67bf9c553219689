/*
 * Runs App::load, save and findLaunchers against real files in a temporary home and configuration
 * folder. Each test lays out a state file, game folders or launcher scripts, loads the manifest
 * and reads the result through the app's accessors. testing::scene reaches into the app to plant
 * values that load must replace or keep, or that save must write. The expected paths follow from
 * HOME, XDG_CONFIG_HOME and the repository name, so the fixture sets these before a test body
 * runs.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/app_testing.h"
#include "app/launchers.h"
#include "manifest/state.h"
#include "support/files.h"

namespace kiln::app {
namespace {

using kiln::testing::readFile;
using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A temporary home and configuration folder, and a manifest like the shipped one.
struct GameFixture : ::testing::Test {
  // The order of these members matters: both variables are built from t's path, and they are set
  // before the App is constructed.
  TempDir t;
  ScopedEnv home{"HOME", (t / "home").c_str()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", (t / "cfg").c_str()};
  App a{nullptr};
  manifest::Manifest m;

  GameFixture() {
    m.Title = "Zorbo Rodi";
    // The part after the slash names both the state file and the build folder, hence "zorbo-kiln"
    // in the paths below.
    m.Repo = "quillon/zorbo-kiln";
    m.Accent = "#d9531e";
    m.Game.Files = {"VAVAZAVA.EXE|ZORBO*.BIN|ZORBO*.bin|*.iso"};
    m.Play = "Zorbo Rodi*";
  }
  std::string stateFile() const { return t / "cfg/kiln-launcher/zorbo-kiln.json"; }
  void saved(const std::string& json) { writeFile(stateFile(), json); }
  // A folder that holds the game.
  std::string gameAt(const std::string& dir) {
    writeFile(dir + "/VAVAZAVA.EXE", "");
    return dir;
  }
};

// Three digits are not widened: "#fff" is the number 0xfff, so red 0, green 15, blue 255. Of eight
// digits the lowest six make the colour: "#12345678" gives 0x34, 0x56, 0x78, which is 52, 86, 120.
// Nine digits pass 32 bits and are refused.
TEST_F(GameFixture, Accent) {
  const ui::Color previous{1, 2, 3, 255};
  struct Case {
    const char* accent;
    ui::Color color;
  } cases[] = {
      {"#d9531e", {217, 83, 30, 255}},
      {"d9531e", {217, 83, 30, 255}},
      {"#D9531E", {217, 83, 30, 255}},
      {"#fff", {0, 15, 255, 255}},
      {"#12345678", {52, 86, 120, 255}},
      {"#0000000000d9531e", {217, 83, 30, 255}},
      {"##d9531e", previous},
      {"#0xd9531e", previous},
      {"", previous},
      {"#", previous},
      {"#123456789", previous},
      {"#-1", previous},
      {"#d9531g", previous},
      {" #d9531e", previous},
      {"#d9531e ", previous},
  };
  for (const Case& c : cases) {
    // Set again for each case, because a case that parses overwrites it and the next refused one
    // must show it unchanged.
    testing::scene(a).accent = previous;
    m.Accent = c.accent;
    a.load(m);
    EXPECT_EQ(a.accent(), c.color) << '"' << c.accent << '"';
  }
}

TEST_F(GameFixture, NoStateFileGivesTheDefaults) {
  // A leftover text must go even when the search finds no game.
  testing::scene(a).found = "stale";
  a.load(m);
  EXPECT_EQ(a.statePath(), stateFile());
  EXPECT_EQ(a.state().Root, t / "home/kiln");
  EXPECT_EQ(a.repoDir(), t / "home/kiln/zorbo-kiln");
  EXPECT_EQ(a.state().Game, "");
  EXPECT_EQ(a.state().Built, "");
  EXPECT_EQ(a.state().Picked, std::nullopt);
  EXPECT_EQ(a.found(), "");
  EXPECT_EQ(a.page(), Page::start);
}

// Each row takes away the source that won in the row before, which shows the order of preference.
// The saved root is not the default one, so finding inBuild also shows that the state is read
// before the build folder is looked at.
TEST_F(GameFixture, ChoosesTheGameFolder) {
  std::string chosen = t / "chosen", root = t / "root", inBuild = t / "root/zorbo-kiln/game";
  std::string steamGame = t / "home/.steam/steam/steamapps/common/Zorbo Rodi";
  struct Case {
    const char* what;
    bool chosenHolds, buildHolds, steamHolds;
    std::string game, found;
  } cases[] = {
      {"saved folder", true, true, true, chosen, "The folder you chose before"},
      {"build folder", false, true, true, inBuild, "Already in the build folder"},
      {"search", false, false, true, steamGame, "Found in your Steam library"},
      {"nothing", false, false, false, "", ""},
  };
  m.Game.Steam = "Zorbo Rodi";
  for (const Case& c : cases) {
    // The folders of the row before would otherwise still be found. The state file lies under cfg
    // and is not touched by this.
    std::filesystem::remove_all(t / "chosen");
    std::filesystem::remove_all(t / "root");
    std::filesystem::remove_all(t / "home");
    if (c.chosenHolds) gameAt(chosen);
    if (c.buildHolds) gameAt(inBuild);
    if (c.steamHolds) gameAt(steamGame);
    saved(R"({"root": ")" + root + R"(", "game": ")" + chosen + R"(", "built": "abc", "picked": ["hd"]})");
    a.load(m);
    EXPECT_EQ(a.state().Game, c.game) << c.what;
    EXPECT_EQ(a.found(), c.found) << c.what;
    EXPECT_EQ(a.state().Root, root) << c.what << ": the saved root stays";
    EXPECT_EQ(a.state().Built, "abc") << c.what;
    EXPECT_THAT(*a.state().Picked, ElementsAre("hd")) << c.what;
  }
}

// With no root in the file, the build folder searched is the one under the default root.
TEST_F(GameFixture, StateFileHoldingOnlyBuilt) {
  gameAt(t / "home/kiln/zorbo-kiln/game");
  saved(R"({"built": "abc"})");
  a.load(m);
  EXPECT_EQ(a.state().Root, t / "home/kiln");
  EXPECT_EQ(a.state().Built, "abc");
  EXPECT_EQ(a.state().Game, t / "home/kiln/zorbo-kiln/game");
  EXPECT_EQ(a.found(), "Already in the build folder");
}

TEST_F(GameFixture, BadStateFiles) {
  std::string chosen = gameAt(t / "chosen");
  saved(R"({"root": 7, "game": ")" + chosen + R"(", "picked": "hd"})");
  a.load(m);
  EXPECT_EQ(a.state().Root, t / "home/kiln") << "a wrong type keeps the default";
  EXPECT_EQ(a.state().Game, chosen) << "the other fields are still read";
  EXPECT_EQ(a.state().Picked, std::nullopt);

  // The text breaks off after a comma. The game field before the break is complete, yet it must
  // not be taken over.
  saved(R"({"game": ")" + chosen + R"(", )");
  a.load(m);
  EXPECT_EQ(a.state().Game, "") << "text that is not JSON changes nothing";
  EXPECT_EQ(a.state().Root, t / "home/kiln");
}

// An empty list of picks and no list at all are different states, so the first load must give an
// empty vector and the second nullopt. The same App is loaded twice, so anything left over from
// the first load would show.
TEST_F(GameFixture, LoadStartsFromNothing) {
  saved(R"({"built": "abc", "picked": []})");
  a.load(m);
  ASSERT_EQ(a.state().Picked, std::vector<std::string>{});
  std::filesystem::remove(stateFile());
  a.load(m);
  EXPECT_EQ(a.state().Built, "");
  EXPECT_EQ(a.state().Picked, std::nullopt);
}

TEST_F(GameFixture, FirstScreenIsDoneWhenLaunchersExist) {
  a.load(m);
  EXPECT_EQ(a.page(), Page::start);
  writeFile(t / "home/kiln/zorbo-kiln/Zorbo Rodi.sh", "");
  // A page that load has to leave, so that Page::done can only come from this load.
  testing::scene(a).page = Page::fail;
  a.load(m);
  EXPECT_EQ(a.page(), Page::done);
  EXPECT_THAT(a.launchers(), ElementsAre(t / "home/kiln/zorbo-kiln/Zorbo Rodi.sh"));
}

TEST_F(GameFixture, SaveWritesTheStateFile) {
  a.load(m);
  testing::scene(a).state.Game = "/media/<cd> & more";
  testing::scene(a).state.Built = "abc";
  a.save();
  // The whole text is compared, so the order of the keys, the indentation, the escapes for <, >
  // and &, and the missing newline at the end all count. Picks that were never set are written as
  // null, an empty list as [].
  EXPECT_EQ(readFile(stateFile()), "{\n  \"root\": \"" + t / "home/kiln" +
                                       "\",\n  \"game\": \"/media/\\u003ccd\\u003e \\u0026 more\",\n"
                                       "  \"built\": \"abc\",\n  \"picked\": null\n}");
  testing::scene(a).state.Picked = std::vector<std::string>{};
  a.save();
  EXPECT_THAT(readFile(stateFile()), ::testing::EndsWith("\"picked\": []\n}"));

  // The next load reads back what was saved; the game folder, which does not hold the game, is
  // searched for again.
  testing::scene(a).state = {};
  a.load(m);
  EXPECT_EQ(a.state().Built, "abc");
  EXPECT_EQ(a.state().Picked, std::vector<std::string>{});
  // The file is decoded directly, because load has replaced the game folder in memory. Load does
  // not save, so the file still holds the path.
  manifest::State back;
  ASSERT_TRUE(manifest::decodeState(readFile(stateFile()), back).ok());
  EXPECT_EQ(back.Game, "/media/<cd> & more");
}

// Opening a FIFO for reading normally waits until something opens it for writing, and here nothing
// does. A plain open of the state file would therefore hang the start.
TEST_F(GameFixture, AStateFileThatIsAFifoReadsAsNoState) {
  std::filesystem::create_directories(t / "cfg/kiln-launcher");
  ASSERT_EQ(::mkfifo(stateFile().c_str(), 0644), 0);
  // Loading runs on its own thread, so that a hang becomes a failed expectation after five seconds
  // instead of stopping the whole test run.
  auto loaded = std::async(std::launch::async, [&] { a.load(m); });
  if (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "start-up blocks on the FIFO";
    int other = ::open(stateFile().c_str(), O_RDWR | O_NONBLOCK);  // lets the reader go
    loaded.wait();
    ::close(other);
  }
  EXPECT_EQ(a.state().Root, t / "home/kiln");
}

// A plain file stands where the configuration folder would be, so neither reading nor writing the
// state can work. Save still notes the error and returns false; the test asks only that the file
// in the way keeps its content.
TEST_F(GameFixture, SaveFailsSilently) {
  writeFile(t / "cfg/kiln-launcher", "a file where the folder should be");
  a.load(m);
  a.save();
  EXPECT_EQ(readFile(t / "cfg/kiln-launcher"), "a file where the folder should be");
}

// The names mix upper and lower case to show two things: extensions match in either case, while
// the sorting goes by bytes. So "B.cmd" and "Zorbo Rodi.CMD" come before "a.cmd", and ".CMD" comes
// before ".bat".
TEST_F(GameFixture, FindLaunchers) {
  std::string dir = t / "home/kiln/zorbo-kiln";
  for (const char* f : {"B.cmd", "a.cmd", "Zorbo Rodi.CMD", "Zorbo Rodi.txt", "Zorbo Rodi", "zorbo dozo.cmd",
                        "Zorbo Rodi.sh", "Zorbo Rodi.Command", "Zorbo Rodi.bat"}) {
    writeFile(dir + "/" + f, "");
  }
  auto windowsSet = launcherExtensions(true);
  EXPECT_THAT(windowsSet, ElementsAre(".cmd", ".lnk", ".bat"));
  EXPECT_THAT(launcherScripts(dir, "*", windowsSet),
              ElementsAre(dir + "/B.cmd", dir + "/Zorbo Rodi.CMD", dir + "/Zorbo Rodi.bat", dir + "/a.cmd",
                          dir + "/zorbo dozo.cmd"));
  EXPECT_THAT(launcherScripts(dir, "Zorbo Rodi*", windowsSet),
              ElementsAre(dir + "/Zorbo Rodi.CMD", dir + "/Zorbo Rodi.bat"));

  a.load(m);  // this system's set
  EXPECT_THAT(a.launchers(), ElementsAre(dir + "/Zorbo Rodi.Command", dir + "/Zorbo Rodi.sh"));

  // A pattern that leaves the project's folder finds nothing there, before anything was built.
  writeFile(t / "home/elsewhere/run.sh", "");
  // All three patterns lead to home/elsewhere: directly, by way of the project's own folder name,
  // and behind a wildcard. The script there has an accepted extension, so only its place can keep
  // it out.
  for (const char* play :
       {"../../elsewhere/*", "../zorbo-kiln/../../elsewhere/run.sh", "*/../../../elsewhere/*"}) {
    m.Play = play;
    a.load(m);
    EXPECT_THAT(a.launchers(), IsEmpty()) << play;
    EXPECT_NE(a.page(), Page::done) << play;
  }
  m.Play = "[";
  a.load(m);
  EXPECT_THAT(a.launchers(), IsEmpty()) << "a malformed pattern";
  m.Play = "Zorbo Rodi*";
  // findLaunchers is called alone here, since load would put the default root back.
  testing::scene(a).state.Root = t / "missing";
  a.findLaunchers();
  EXPECT_THAT(a.launchers(), IsEmpty()) << "a missing build folder";
}

// newApp builds its own App from the embedded manifest; the fixture's a and m play no part, only
// its two environment variables, which decide the state path.
TEST_F(GameFixture, TheEmbeddedManifestLoads) {
  auto app = App::newApp(false);
  ASSERT_TRUE(app.ok()) << app.error().text();
  EXPECT_EQ((*app)->accent(), (ui::Color{217, 83, 30, 255}));
  EXPECT_EQ((*app)->manifest().filesText(), "VAVAZAVA.EXE or ZORBO*.BIN or *.iso");
  EXPECT_EQ((*app)->statePath(), stateFile());
}

}  // namespace
}  // namespace kiln::app

#include "manifest/locations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "support/files.h"

namespace kiln::manifest {
namespace {

using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char* flatpak = "/.var/app/com.valvesoftware.Steam/data/Steam";

// A temporary home folder for the Steam search.
struct SteamHome : ::testing::Test {
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the Steam folders of a Linux home; the Windows search is checked under Wine";
#endif
  }
  TempDir t;
  ScopedEnv home{"HOME", t.path().c_str()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", (t / ".config").c_str()};

  std::string lib(const std::string& folder, const std::string& vdf) {
    writeFile(t.path() + folder + "/steamapps/libraryfolders.vdf", vdf);
    return t.path() + folder;
  }
};

TEST(VdfPaths, EveryQuotedPathInFileOrder) {
  std::string vdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
	}
	"1" { "path" "D:\\\\Games\\\Steam" }
	"path"
"/mnt/games"
	"path" ""
	"PATH" "/upper"
})";
  EXPECT_THAT(vdfPaths(vdf),
              ElementsAre("C:\\Program Files (x86)\\Steam", "D:\\\\Games\\\\Steam", "/mnt/games"));
  EXPECT_THAT(vdfPaths(""), IsEmpty());
}

TEST_F(SteamHome, LinuxFoldersInOrderWithTheirLibraries) {
  std::string flat = lib(flatpak, "\"path\" \"/games/one\"\n\"path\" \"E:\\\\Steam\"");
  writeFile(t / ".steam/steam/marker", "");  // a Steam folder without libraryfolders.vdf still counts
  std::string local = lib("/.local/share/Steam", "\"path\" \"" + t.path() + "/.local/share/Steam\"");
  EXPECT_THAT(steamLibraries(),
              ElementsAre(t / ".steam/steam", local, local, flat, "/games/one", "E:\\Steam"));
}

TEST_F(SteamHome, FindsAGameInAFlatpakLibrary) {
  std::string extra = t / "drive/SteamLibrary";
  lib(flatpak, "\"path\"\t\"" + extra + "\"");
  writeFile(extra + "/steamapps/common/Zorbo Rodi/VAVAZAVA.EXE", "");
  Manifest m;
  m.Game.Files = {"VAVAZAVA.EXE"};
  m.Game.Steam = "Zorbo Rodi";
  m.Game.Registry = {"HKCU\\Software\\Zorbo\\InstallPath"};  // no registry here: falls through to Steam
  auto [dir, how] = m.findGame();
  EXPECT_EQ(dir, extra + "/steamapps/common/Zorbo Rodi");
  EXPECT_EQ(how, "Found in your Steam library");

  m.Game.Steam = "Other Game";
  EXPECT_EQ(m.findGame(), (std::pair<std::string, std::string>{}));
}

TEST_F(SteamHome, NoSteamNameNoSteamSearch) {
  // The Steam folder itself would hold the game, but an empty Game.Steam never looks there.
  std::string flat = lib(flatpak, "");
  writeFile(flat + "/steamapps/common/VAVAZAVA.EXE", "");
  Manifest m;
  m.Game.Files = {"VAVAZAVA.EXE"};
  EXPECT_EQ(m.findGame(), (std::pair<std::string, std::string>{}));
  m.Game.Steam = ".";
  EXPECT_EQ(m.findGame().second, "Found in your Steam library");
}

TEST(SteamLibraries, NothingWithoutAHome) {
  ScopedEnv home("HOME", nullptr);
  EXPECT_THAT(steamLibraries(), IsEmpty());
}

}  // namespace
}  // namespace kiln::manifest

#include "manifest/locations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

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

// The search on a registry of the test's own: the values it holds, and every path that was read.
struct RegistrySearch : ::testing::Test {
  TempDir t;
  ScopedEnv home{kiln::testing::kHomeVariable, (t / "home").c_str()};  // no Steam of this machine
  std::map<std::string, std::string> values;
  std::vector<std::string> read;
  RegistryReader reg = [this](const std::string& path) {
    read.push_back(path);
    auto it = values.find(path);
    return it == values.end() ? std::string() : it->second;
  };
  Manifest m;

  void SetUp() override {
    m.Game.Files = {"VAVAZAVA.EXE"};
    m.Game.Registry = {"HKCU\\Software\\Quillon\\Zorbo\\Missing", "HKCU\\Software\\Quillon\\Zorbo\\InstallPath"};
  }
  std::string game(const std::string& rel) {
    writeFile(t / rel + "/VAVAZAVA.EXE", "");
    return t / rel;
  }
};

TEST_F(RegistrySearch, ValueWithTrailingBackslashesIsFound) {
  std::string dir = game("Zorbo Rodi");
  for (const char* tail : {"", "\\", "\\\\\\"}) {
    values["HKCU\\Software\\Quillon\\Zorbo\\InstallPath"] = dir + tail;
    EXPECT_EQ(findGame(m, reg), (std::pair<std::string, std::string>{dir, "Found on this computer"})) << tail;
  }
  // Only the paths of the manifest, in its order; without a Steam folder Steam's values are not read.
  EXPECT_THAT(read, ElementsAre(m.Game.Registry[0], m.Game.Registry[1], m.Game.Registry[0], m.Game.Registry[1],
                                m.Game.Registry[0], m.Game.Registry[1]));
  values.clear();
  EXPECT_EQ(findGame(m, reg), (std::pair<std::string, std::string>{}));
}

TEST_F(RegistrySearch, RegistryBeforeSteam) {
  m.Game.Steam = "Zorbo Rodi";
  std::string steam = t / "Steam";
  std::string inSteam = game("Steam/steamapps/common/Zorbo Rodi");
  values["HKCU\\Software\\Valve\\Steam\\SteamPath"] = steam;
  // Both would hold the game: the registry value wins, and Steam is not looked at.
  values["HKCU\\Software\\Quillon\\Zorbo\\InstallPath"] = game("Disc") + "\\";
  EXPECT_EQ(findGame(m, reg), (std::pair<std::string, std::string>{t / "Disc", "Found on this computer"}));
  EXPECT_THAT(read, ElementsAre(m.Game.Registry[0], m.Game.Registry[1]));
  // A value that names no game folder falls through to Steam's, found through its own registry value.
  values["HKCU\\Software\\Quillon\\Zorbo\\InstallPath"] = t / "Elsewhere";
  EXPECT_EQ(findGame(m, reg), (std::pair<std::string, std::string>{inSteam, "Found in your Steam library"}));
  EXPECT_EQ(read.at(4), "HKCU\\Software\\Valve\\Steam\\SteamPath");
  EXPECT_EQ(read.at(5), "HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam\\InstallPath");
}

TEST(SteamLibraries, NothingWithoutAHome) {
  ScopedEnv home("HOME", nullptr);
  EXPECT_THAT(steamLibraries(), IsEmpty());
}

}  // namespace
}  // namespace kiln::manifest

#include "manifest/match.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "support/files.h"

namespace kiln::manifest {
namespace {

using kiln::testing::TempDir;
using kiln::testing::writeFile;

const char* zorbo = "VAVAZAVA.EXE|ZORBO*.BIN|ZORBO*.bin|*.iso";

Manifest withFiles(std::vector<std::string> files) {
  Manifest m;
  m.Game.Files = std::move(files);
  return m;
}

void mkdir(const std::string& path) {
  std::filesystem::create_directories(path);
}

TEST(IsGame, TheShippedRequirement) {
  TempDir t;
  writeFile(t / "exe/VAVAZAVA.EXE", "");
  writeFile(t / "exe/zorbo2_0.bin", "");
  writeFile(t / "bin/zorbo2_0.bin", "");
  writeFile(t / "iso/Game.ISO", "");
  writeFile(t / "lower/vavazava.exe", "");
  mkdir(t / "subfolder/ZORBO.BIN");
  mkdir(t / "empty");
  struct Case {
    const char* dir;
    bool game;
    MatchCost cost;
  } cases[] = {
      {"exe", true, {1, 0}},         // one existence test, no listing
      {"bin", true, {1, 1}},         // the plain name fails, the first pattern holds
      {"iso", true, {1, 3}},         // only the last alternative holds
      {"subfolder", false, {1, 3}},  // a folder named like the data file is not it
      {"lower", false, {1, 3}},      // plain names keep the file system's letter case
      {"empty", false, {1, 3}},     {"missing", false, {1, 3}},
  };
  Manifest m = withFiles({zorbo});
  for (const Case& c : cases) {
    MatchCost cost;
    EXPECT_EQ(m.isGame(t / c.dir, &cost), c.game) << c.dir;
    EXPECT_EQ(cost.lookups, c.cost.lookups) << c.dir;
    EXPECT_EQ(cost.listings, c.cost.listings) << c.dir;
  }
}

TEST(IsGame, EdgesOfTheRequirements) {
  TempDir t;
  writeFile(t / "g/A.EXE", "");
  writeFile(t / "g/b.dat", "");
  writeFile(t / "file", "");
  mkdir(t / "g/sub.dat");
  struct Case {
    std::vector<std::string> files;
    std::string dir;
    bool game;
  } cases[] = {
      {{}, "", false},                   // an empty path never is
      {{}, t / "does-not-exist", true},  // nothing required
      {{""}, t / "g", false},            // an empty entry never holds
      {{"|A.EXE"}, t / "g", true},       // an empty alternative does not stop the others
      {{"X||Y"}, t / "g", false},
      {{"A.EXE", "*.DAT"}, t / "g", true},   // two requirements
      {{"A.EXE", "C.DAT"}, t / "g", false},  // only the first holds
      {{"sub.dat"}, t / "g", false},         // a plain name naming a folder
      {{"sub.*"}, t / "g", false},           // a pattern matching only a folder
      {{"A.EXE"}, t / "file", false},        // a file, not a folder
      {{"*"}, t / "file", false},
      {{""}, t / "file", false},
      {{"[a-c].dat"}, t / "g", true},
      {{"[^b].dat"}, t / "g", false},
      {{"[!a].dat"}, t / "g", true},
      {{"?.dat"}, t / "g", true},
      {{"[b.dat"}, t / "g", false},  // malformed: no match, no error
  };
  for (const Case& c : cases) {
    std::string shown = c.files.empty() ? "(none)" : c.files[0];
    EXPECT_EQ(withFiles(c.files).isGame(c.dir), c.game) << shown << " in " << c.dir;
  }
}

// A requirement never reaches outside the folder it is matched in: an empty folder beside real files is
// no game, however the entry climbs.
TEST(IsGame, RequirementsNeverLeaveTheFolder) {
  TempDir t;
  writeFile(t / "outside.dat", "");
  writeFile(t / "g/sub/inside.dat", "");
  mkdir(t / "empty");
  std::string up16;
  for (int i = 0; i < 16; i++) up16 += "../";
  struct Case {
    std::string entry;
    std::string dir;
    bool game;
  } cases[] = {
      {up16 + "etc/passwd", t / "empty", false},
      {"../outside.dat", t / "empty", false},
      {"..\\outside.dat", t / "empty", false},
      {"../*.dat", t / "empty", false},
      {"sub/../../outside.dat", t / "g", false},
      {t / "outside.dat", t / "empty", false},  // absolute
      {"/etc/passwd", t / "empty", false},
      {"C:/Windows/win.ini", t / "empty", false},
      {"sub/inside.dat", t / "g", true},  // a folder inside is fine
      {"..dat|sub/inside.dat", t / "g", true},
  };
  for (const Case& c : cases) EXPECT_EQ(withFiles({c.entry}).isGame(c.dir), c.game) << c.entry;
}

TEST(IsGame, StopsAtTheFirstRequirementThatFails) {
  TempDir t;
  writeFile(t / "g/b.dat", "");
  MatchCost cost;
  EXPECT_FALSE(withFiles({"A.EXE", "*.dat"}).isGame(t / "g", &cost));
  EXPECT_EQ(cost.lookups, 1);
  EXPECT_EQ(cost.listings, 0);
}

TEST(HasFile, PatternsIgnoreLetterCaseAndJudgeLinksUnfollowed) {
  TempDir t;
  writeFile(t / "g/\u00c9T\u00c9.BIN", "");
  mkdir(t / "g/realdir");
  ASSERT_EQ(symlink((t / "g/realdir").c_str(), (t / "g/linked.iso").c_str()), 0);
  ASSERT_EQ(symlink((t / "nowhere").c_str(), (t / "g/broken.cue").c_str()), 0);
  EXPECT_TRUE(hasFile(t / "g", "\u00e9t\u00e9.*"));
  EXPECT_TRUE(hasFile(t / "g", "???.bin"));  // "?" takes whole characters
  EXPECT_TRUE(hasFile(t / "g", "*.ISO"));    // a link to a folder counts as a file in the listing
  EXPECT_TRUE(hasFile(t / "g", "*.cue"));
  EXPECT_FALSE(hasFile(t / "g", "linked.iso"));  // but a plain name follows it to the folder
  EXPECT_TRUE(hasFile(t / "g", "a\\*|*.bin"));
  EXPECT_FALSE(hasFile(t / "g", "\\*.bin"));  // a backslash makes the star literal

  writeFile(t / "latin1/caf\xe9.iso", "");  // a name that is not UTF-8 still matches byte by byte
  EXPECT_TRUE(hasFile(t / "latin1", "caf?.ISO"));
  EXPECT_TRUE(hasFile(t / "latin1", "*.iso"));
}

TEST(FilesText, JoinsAndDropsRepeatsWithinAnEntry) {
  struct Case {
    std::vector<std::string> files;
    const char* text;
  } cases[] = {
      {{zorbo}, "VAVAZAVA.EXE or ZORBO*.BIN or *.iso"}, {{"A.EXE", "B.DAT|b.dat"}, "A.EXE and B.DAT"},
      {{"A.EXE", "a.exe"}, "A.EXE and a.exe"},  // never across entries
      {{"\u00c9.BIN|\u00e9.bin"}, "\u00c9.BIN"},        {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(withFiles(c.files).filesText(), c.text);
}

}  // namespace
}  // namespace kiln::manifest

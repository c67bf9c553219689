#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fetch/archive.h"
#include "support/files.h"
#include "support/zipbuilder.h"

namespace kiln::fetch {
namespace {

using kiln::testing::exists;
using kiln::testing::readFile;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using kiln::testing::ZipBuilder;
using ::testing::HasSubstr;
using ::testing::StartsWith;

unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isDir(const std::string& path) {
  return std::filesystem::is_directory(path);
}

class Unzip : public ::testing::Test {
 protected:
  // Writes the archive and unpacks it into dest().
  Error unpack(const ZipBuilder& zip) {
    zip.write(tmp / "a.zip");
    return unzip(tmp / "a.zip", dest());
  }
  std::string dest() const { return tmp / "dest"; }
  std::string in(const std::string& rel) const { return dest() + "/" + rel; }

  TempDir tmp;
};

TEST_F(Unzip, DropsTheTopFolder) {
  ZipBuilder zip;
  zip.folder("top/")
      .file("README", "skipped")
      .file("top/a/b.txt", "b")
      .file("top//x", "x")
      .file("top/c", "c");
  ASSERT_TRUE(unpack(zip).ok());
  EXPECT_EQ(readFile(in("a/b.txt")), "b");
  EXPECT_EQ(readFile(in("x")), "x");
  EXPECT_EQ(readFile(in("c")), "c");
  EXPECT_FALSE(exists(in("README")));
  EXPECT_FALSE(exists(in("top")));
  EXPECT_FALSE(exists(tmp / "README"));
}

TEST_F(Unzip, RefusesEntriesOutsideTheFolder) {
  const std::vector<std::string> bad = {"top/../x",    "top/a/../../x",  "top/./",
                                        "top/../dest", "top/../destx/y", "top/.."};
  for (const auto& name : bad) {
    TempDir t;
    ZipBuilder zip;
    zip.file("top/first", "1").file(name, "evil").file("top/after", "2");
    zip.write(t / "a.zip");
    Error err = unzip(t / "a.zip", t / "dest");
    EXPECT_EQ(err.text(), name + ": a path outside the folder");
    EXPECT_TRUE(exists(t / "dest/first")) << name;
    EXPECT_FALSE(exists(t / "dest/after")) << name;
    EXPECT_FALSE(exists(t / "x")) << name;
    EXPECT_FALSE(exists(t / "destx")) << name;
  }
}

TEST_F(Unzip, CleansTheDestinationAndTheEntryPaths) {
  ZipBuilder zip;
  zip.file("top/a", "a").file("top/../dest/b", "back inside").file("top/../x", "outside");
  zip.write(tmp / "a.zip");
  Error err = unzip(tmp / "a.zip", tmp.path() + "//./dest/");
  EXPECT_EQ(err.text(), "top/../x: a path outside the folder");
  EXPECT_EQ(readFile(in("a")), "a");
  EXPECT_EQ(readFile(in("b")), "back inside");
  EXPECT_FALSE(exists(tmp / "x"));
}

TEST_F(Unzip, Permissions) {
  struct Case {
    std::string name;
    unsigned want;
  };
  ZipBuilder zip;
  zip.file("top/exec", "", 0755)
      .file("top/private", "", 0600)
      .file("top/owner-exec", "", 0700)
      .file("top/plain", "", 0644)
      .dosFile("top/dos", "")
      .dosFile("top/dos-readonly", "", 0x01);
  ASSERT_TRUE(unpack(zip).ok());
  const std::vector<Case> cases = {{"exec", 0755},  {"private", 0644}, {"owner-exec", 0744},
                                   {"plain", 0644}, {"dos", 0644},     {"dos-readonly", 0644}};
  for (const auto& c : cases) EXPECT_EQ(modeOf(in(c.name)), c.want) << c.name;
}

TEST_F(Unzip, FoldersAndLinks) {
  ZipBuilder zip;
  zip.folder("top/empty/").unixFolder("top/by-mode").symlink("top/link", "/etc/passwd").folder("top/a/b/");
  ASSERT_TRUE(unpack(zip).ok());
  EXPECT_TRUE(isDir(in("empty")));
  EXPECT_TRUE(std::filesystem::is_empty(in("empty")));
  EXPECT_TRUE(isDir(in("by-mode")));
  EXPECT_TRUE(isDir(in("a/b")));
  EXPECT_EQ(modeOf(in("a/b")) & 0777, 0755u & ~umask(umask(0)));
  EXPECT_FALSE(exists(in("link")));
}

TEST_F(Unzip, OverwritesWhatTheArchiveHoldsAndKeepsTheRest) {
  writeFile(in("a/b.txt"), "old contents that are longer", 0600);
  writeFile(in("keep.txt"), "mine");
  ZipBuilder zip;
  zip.file("top/a/b.txt", "new", 0755);
  ASSERT_TRUE(unpack(zip).ok());
  EXPECT_EQ(readFile(in("a/b.txt")), "new");
  EXPECT_EQ(modeOf(in("a/b.txt")), 0755u);
  EXPECT_EQ(readFile(in("keep.txt")), "mine");
}

TEST_F(Unzip, FileWhereAFolderMustGo) {
  writeFile(in("a"), "a file");
  ZipBuilder zip;
  zip.file("top/a/b.txt", "b");
  EXPECT_EQ(unpack(zip).text(), "mkdir " + in("a") + ": Not a directory");
}

TEST_F(Unzip, BrokenArchives) {
  std::string good = ZipBuilder().file("top/a", std::string(1000, 'a')).bytes();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not a zip", "this is not an archive"},
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
  };
  for (const auto& [what, bytes] : cases) {
    writeFile(tmp / "broken.zip", bytes);
    Error err = unzip(tmp / "broken.zip", dest());
    EXPECT_THAT(err.text(), StartsWith("open " + (tmp / "broken.zip") + ": ")) << what;
    EXPECT_FALSE(exists(dest())) << what;
  }
  EXPECT_EQ(unzip(tmp / "missing.zip", dest()).text(), "open " + (tmp / "missing.zip") + ": No such file");
}

TEST_F(Unzip, CrcMismatchIsAnError) {
  std::string bytes =
      ZipBuilder().stored().file("top/a.txt", "hello, checksum").file("top/b.txt", "b").bytes();
  size_t at = bytes.find("hello, checksum");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'j';
  writeFile(tmp / "a.zip", bytes);
  Error err = unzip(tmp / "a.zip", dest());
  EXPECT_EQ(err.text(), "read top/a.txt: CRC error");
  EXPECT_FALSE(exists(in("b.txt")));
}

}  // namespace
}  // namespace kiln::fetch

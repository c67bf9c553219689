/*
 * Builds one temporary folder with a file, a folder and three links, then puts kindOf, isDir,
 * fileExists and listFolder to it. The checks share that tree, so an entry added to it must also
 * be added to the expected listing.
 */
#include "sys/lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"

namespace kiln::sys {
namespace {

using kiln::testing::TempDir;
using kiln::testing::writeFile;

// A file, a folder, and a link to each: links followed or not, and how a listing reports them.
TEST(Lookup, KindsAndListingsOfFilesFoldersAndLinks) {
  TempDir t;
  writeFile(t / "f", "");
  ASSERT_EQ(::mkdir((t / "d").c_str(), 0755), 0);
  ASSERT_EQ(symlink((t / "d").c_str(), (t / "ld").c_str()), 0);
  ASSERT_EQ(symlink((t / "f").c_str(), (t / "lf").c_str()), 0);
  // The target is never created, so this link dangles: missing when followed, a file when not.
  ASSERT_EQ(symlink((t / "gone").c_str(), (t / "lx").c_str()), 0);

  EXPECT_TRUE(fileExists(t / "f"));
  EXPECT_TRUE(fileExists(t / "lf"));
  EXPECT_FALSE(fileExists(t / "d"));
  EXPECT_FALSE(fileExists(t / "ld"));
  EXPECT_FALSE(fileExists(t / "lx"));
  EXPECT_FALSE(fileExists(""));
  EXPECT_TRUE(isDir(t / "d"));
  EXPECT_TRUE(isDir(t / "ld"));
  EXPECT_FALSE(isDir(t / "f"));
  EXPECT_FALSE(isDir(t / "missing"));
  EXPECT_FALSE(isDir(""));
  EXPECT_EQ(kindOf(t / "ld", false), FileKind::file);
  EXPECT_EQ(kindOf(t / "lx", false), FileKind::file);
  EXPECT_EQ(kindOf(t / "lx", true), FileKind::missing);

  std::vector<std::pair<std::string, bool>> listed;
  EXPECT_TRUE(listFolder(t.path(), [&](const std::string& name, bool folder) {
    listed.emplace_back(name, folder);
    return true;
  }));
  // readdir promises no order, so the names are sorted before they are compared with want, which
  // is written sorted.
  std::sort(listed.begin(), listed.end());
  std::vector<std::pair<std::string, bool>> want = {
      {"d", true}, {"f", false}, {"ld", false}, {"lf", false}, {"lx", false}};
  EXPECT_EQ(listed, want);

  int calls = 0;
  // The first call returns true (1 < 2), the second false (2 < 2): two of the five entries are
  // seen, and the result is still true.
  EXPECT_TRUE(listFolder(t.path(), [&](const std::string&, bool) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);  // stopped when asked to
  EXPECT_FALSE(listFolder(t / "missing", [](const std::string&, bool) { return true; }));
  // opendir fails on a regular file, which gives false and not an empty listing.
  EXPECT_FALSE(listFolder(t / "f", [](const std::string&, bool) { return true; }));
}

}  // namespace
}  // namespace kiln::sys

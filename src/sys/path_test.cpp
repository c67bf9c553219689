/*
 * Runs tables of path texts through the functions of sys/path.h, passing the rules explicitly so
 * that the expected texts hold on whichever system runs the tests. Most tables give one input and
 * two answers, and the loops put the input into the failure message to tell which row broke. The
 * long-path test builds its inputs from the limit constant instead, to land just below and exactly
 * on it.
 */
#include "sys/path.h"

#include <gtest/gtest.h>

namespace kiln::sys {
namespace {

// Each case runs through both sets of rules; the Windows expectation is written with "\".
struct Case {
  const char* in;
  const char* slash;
  const char* windows;
};

TEST(Path, CleanUnderBothRules) {
  // Under the slash rules a backslash and a drive are ordinary characters, so "C:\a\.\b\..\c" is a
  // single element and comes back unchanged; the Windows rules give "C:\a\c". "C:a\..\.." ends as
  // "C:..", since a drive without a separator is not a root and may be climbed out of, while
  // "C:\..\x" loses its "..".
  const Case cases[] = {
      {"", ".", "."},
      {"a//b/", "a/b", "a\\b"},
      {"/a/./b/../c", "/a/c", "\\a\\c"},
      {"/../x", "/x", "\\x"},
      {"/a/../..", "/", "\\"},
      {"../../a", "../../a", "..\\..\\a"},
      {"a/../..", "..", ".."},
      {"a/..", ".", "."},
      {"./", ".", "."},
      {"/", "/", "\\"},
      {"a\\b", "a\\b", "a\\b"},
      {"C:/Games//Steam\\", "C:/Games/Steam\\", "C:\\Games\\Steam"},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"C:\\..\\x", "C:\\..\\x", "C:\\x"},
      {"C:\\", "C:\\", "C:\\"},
      {"C:", "C:", "C:."},
      {"C:a\\..\\..", "C:a\\..\\..", "C:.."},
      {"//host/share/x/../y", "/host/share/y", "\\\\host\\share\\y"},
      {"\\\\host\\share", "\\\\host\\share", "\\\\host\\share"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanPath(c.in, PathRules::slash), c.slash) << c.in;
    EXPECT_EQ(cleanPath(c.in, PathRules::windows), c.windows) << c.in;
  }
}

TEST(Path, ParentUnderBothRules) {
  // The path is cleaned before its last element is cut, so "a/b/" gives "a" and not "a/b". The
  // slash answer for the rows with only backslashes is ".", as they hold no separator there. The
  // parent of "C:x" is "C:.", the drive's current folder, and that of "C:\x" is the root "C:\".
  const Case cases[] = {
      {"a", ".", "."},
      {"a/b/c", "a/b", "a\\b"},
      {"/a", "/", "\\"},
      {"/", "/", "\\"},
      {"C:\\Users\\J\xc3\xbcrgen\\kiln-launcher\\x.json", ".", "C:\\Users\\J\xc3\xbcrgen\\kiln-launcher"},
      {"C:\\x", ".", "C:\\"},
      {"C:x", ".", "C:."},
      {"\\\\host\\share\\x", ".", "\\\\host\\share\\"},
      {"a/b/", "a", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parentPath(c.in, PathRules::slash), c.slash) << c.in;
    EXPECT_EQ(parentPath(c.in, PathRules::windows), c.windows) << c.in;
  }
}

// The folder part as written, not cleaned, as globbing takes it apart: a root keeps its separator.
TEST(Path, FolderPartUnderBothRules) {
  const Case cases[] = {
      {"*.cmd", ".", "."},
      {"/x", "/", "/"},
      {"\\x", ".", "\\"},
      {"a//b/*", "a//b", "a//b"},
      {"a/./*", "a/.", "a/."},
      {"C:\\k\\*.cmd", ".", "C:\\k"},
      {"C:\\*.cmd", ".", "C:\\"},
      {"C:/x", "C:", "C:/"},
      {"C:x", ".", "."},
      {"\\\\host\\share\\*", ".", "\\\\host\\share"},
      {"a\\[b]", ".", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folderPart(c.in, PathRules::slash), c.slash) << c.in;
    EXPECT_EQ(folderPart(c.in, PathRules::windows), c.windows) << c.in;
  }
  EXPECT_EQ(lastElement("a/b\\c", PathRules::slash), "b\\c");
  EXPECT_EQ(lastElement("a/b\\c", PathRules::windows), "c");
  EXPECT_EQ(lastElement("name", PathRules::windows), "name");
  // A trailing separator leaves an empty last element, since nothing is cleaned away first.
  EXPECT_EQ(lastElement("a/", PathRules::slash), "");
}

TEST(Path, WithinUnderBothRules) {
  // Two inputs and a yes or no for each set of rules, which Case cannot hold.
  struct Within {
    const char* root;
    const char* path;
    bool slash;
    bool windows;
  };
  // The row "a\..\..\x" shows why the rules matter: with slashes it is one oddly named element
  // inside "/r", while under the Windows rules it climbs out and becomes "\x". An empty path is
  // root itself, because joinPath skips empty parts.
  const Within cases[] = {
      {"/r", "/r", true, true},
      {"/r", "/r/a/b", true, true},
      {"/r/", "/r/a", true, true},
      {"/r", "/rx", false, false},
      {"/r", "/r/../x", false, false},
      {"/r", "a/../b", true, true},
      {"/r", "a/../../b", false, false},
      {"/r", "", true, true},
      {"/", "/x", true, true},
      {"/r", "/x", false, false},
      {"/r", "a\\..\\..\\x", true, false},
      // Under the slash rules a name with a drive or a backslash is one relative element: inside.
      {"C:\\Users\\u\\kiln", "C:\\Users\\u\\kiln\\quillon\\zorbo-kiln", true, true},
      {"C:\\Users\\u\\kiln", "quillon/zorbo-kiln", true, true},
      {"C:\\Users\\u\\kiln", "c:/users/U/KILN/x", true, true},
      {"C:\\Users\\u\\kiln", "C:\\Users\\u\\kilnx", true, false},
      {"C:\\Users\\u\\kiln", "D:\\x", true, false},
      {"C:\\Users\\u\\kiln", "C:x", true, false},
      {"C:\\Users\\u\\kiln", "\\x", true, false},
      {"C:\\", "C:\\x", true, true},
      {".", "a/b", true, true},
      {".", "../a", false, false},
      // A drive or a share root chosen as the build folder holds every path on it.
      {"D:", "quillon\\zorbo-kiln", true, true},
      {"D:", "D:\\quillon\\zorbo-kiln", true, true},
      {"D:", "d:/logs", true, true},
      {"D:", "D:", true, true},
      {"D:", "C:\\x", true, false},
      {"D:", "..\\x", true, true},  // as "/" holds "../x": ".." ends at a root
      {"D:\\", "quillon\\zorbo-kiln", true, true},
      {"D:\\", "D:\\quillon", true, true},
      {"D:\\", "E:\\quillon", true, false},
      {"\\\\server\\share\\", "quillon\\zorbo-kiln", true, true},
      {"\\\\server\\share\\", "\\\\server\\share\\quillon", true, true},
      {"\\\\server\\share", "\\\\SERVER\\Share\\quillon", true, true},
      {"\\\\server\\share\\", "\\\\server\\other\\quillon", true, false},
  };
  for (const Within& c : cases) {
    EXPECT_EQ(within(c.root, c.path, PathRules::slash), c.slash) << c.root << " | " << c.path;
    EXPECT_EQ(within(c.root, c.path, PathRules::windows), c.windows) << c.root << " | " << c.path;
  }
}

// What the build folder becomes when a folder dialog answers, and where its logs then go.
TEST(Path, ChosenFolderUnderBothRules) {
  // White space goes before the length is looked at, so "/\n" is the single character "/" and
  // stays, while "//" has two characters and loses both. Spaces inside the name are kept. "D:\"
  // and "D:" must both end as "D:\" under the Windows rules.
  const Case cases[] = {
      {"/games/zorbo/\n", "/games/zorbo", "/games/zorbo"},
      {"  /games/ zorbo rodi \n", "/games/ zorbo rodi", "/games/ zorbo rodi"},
      {"/games/zorbo/\\//", "/games/zorbo", "/games/zorbo"},
      {"/\n", "/", "/"},
      {"//", "", ""},
      {" \r\n", "", ""},
      {"C:\\Games\\\r\n", "C:\\Games", "C:\\Games"},
      {"D:\\\r\n", "D:", "D:\\"},
      {"D:", "D:", "D:\\"},
      {"D:/", "D:", "D:\\"},
      {"\\\\server\\share\\", "\\\\server\\share", "\\\\server\\share\\"},
      {"\\\\server\\share\\kiln\\", "\\\\server\\share\\kiln", "\\\\server\\share\\kiln"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chosenFolder(c.in, PathRules::slash), c.slash) << c.in;
    EXPECT_EQ(chosenFolder(c.in, PathRules::windows), c.windows) << c.in;
  }
  // Only a letter and a colon with nothing after them are changed: "D:x" is relative to the drive,
  // "d" has no colon, and "D:\" is a root already.
  const Case roots[] = {{"D:", "D:", "D:\\"}, {"D:x", "D:x", "D:x"}, {"D:\\", "D:\\", "D:\\"},
                       {"d", "d", "d"},       {"/r", "/r", "/r"},    {"", "", ""}};
  for (const Case& c : roots) {
    EXPECT_EQ(driveAsRoot(c.in, PathRules::slash), c.slash) << c.in;
    EXPECT_EQ(driveAsRoot(c.in, PathRules::windows), c.windows) << c.in;
  }
  // Shows why chosenFolder restores the root: joined to a bare "D:", "logs" would become "D:logs",
  // a folder relative to wherever the drive currently stands.
  const auto logs = [](const char* answer) {
    return joinPath({chosenFolder(answer, PathRules::windows), "logs"}, PathRules::windows);
  };
  EXPECT_EQ(logs("D:\\"), "D:\\logs");
  EXPECT_EQ(logs("D:"), "D:\\logs");
  EXPECT_EQ(logs("\\\\server\\share\\"), "\\\\server\\share\\logs");
}

TEST(Path, Elements) {
  EXPECT_TRUE(hasPathElement("a/.git/b", ".git", PathRules::slash));
  EXPECT_TRUE(hasPathElement(".git", ".git", PathRules::slash));
  EXPECT_TRUE(hasPathElement("a/.git", ".git", PathRules::slash));
  EXPECT_FALSE(hasPathElement("a/.gitx/b", ".git", PathRules::slash));
  EXPECT_FALSE(hasPathElement("a\\.git\\b", ".git", PathRules::slash));
  EXPECT_TRUE(hasPathElement("a\\.git\\b", ".git", PathRules::windows));
  // An empty path is one empty element, which does not equal ".git".
  EXPECT_FALSE(hasPathElement("", ".git", PathRules::slash));
}

// The form of a path that the Windows file calls get: long absolute paths in the "\\?\" form, all
// others as they are. Built from elements of 50 characters, so that the limit is crossed in between.
TEST(Path, LongPathForm) {
  const std::string e(49, 'e');
  // Each element adds 50 characters, the separator and 49 letters, so four of them after "C:" make
  // 202 and eight make 402.
  auto deep = [&](std::string start, int elements, const char* sep = "\\") {
    for (int i = 0; i < elements; i++) start += sep + e;
    return start;
  };
  std::string shortPath = deep("C:", 4);        // 202 characters
  // The filler is 248 - 202 - 2 = 44 characters; with the separator the path is 247 long, the
  // longest that stays as it is. One more "x" brings it to the limit.
  std::string under = shortPath + "\\" + std::string(kLongPathFrom - shortPath.size() - 2, 'x');
  std::string at = under + "x";
  ASSERT_EQ(under.size(), kLongPathFrom - 1);
  EXPECT_EQ(longPathForm(shortPath), shortPath);
  EXPECT_EQ(longPathForm(under), under);
  EXPECT_EQ(longPathForm(at), "\\\\?\\" + at);

  std::string longDrive = deep("C:", 8);  // 402 characters
  EXPECT_EQ(longPathForm(longDrive), "\\\\?\\" + longDrive);
  EXPECT_EQ(longPathForm(deep("C:", 8, "/")), "\\\\?\\" + longDrive);  // slashes become backslashes
  EXPECT_EQ(longPathForm(deep("C:", 8) + "\\.\\x\\..\\"), "\\\\?\\" + longDrive);  // cleaned: taken as written
  EXPECT_EQ(longPathForm(deep("\\\\server\\share", 8)), "\\\\?\\UNC\\server\\share" + deep("", 8));
  EXPECT_EQ(longPathForm(deep("//server/share", 8, "/")), "\\\\?\\UNC\\server\\share" + deep("", 8));
  // None of these may gain a prefix: two are in a device form already, "C:x", the empty start and
  // "relative" lack a full root of their own, and "C:\" is short.
  for (const std::string& same : {deep("\\\\?\\C:", 8), deep("\\\\.\\C:", 8), deep("C:x", 8), deep("", 8),
                                  deep("relative", 8), std::string("C:\\")}) {
    EXPECT_EQ(longPathForm(same), same);
  }
  // Counted in UTF-16 units, as the limit is: 124 two-byte letters are 248 bytes but 124 units.
  std::string letters = "C:\\";
  while (letters.size() < kLongPathFrom + 10) letters += "\xc3\xa9";
  // The loop stops at 259 bytes, "C:\" and 128 letters, which is only 131 units; a limit on bytes
  // would wrongly add the prefix.
  EXPECT_EQ(longPathForm(letters), letters);
  std::string wide = "C:\\";
  for (size_t i = 0; i < kLongPathFrom / 2; i++) wide += "\xf0\x9f\x8e\xae";  // two units each
  // 124 characters of two units and the three of "C:\" make 251 units, past the limit, although
  // there are only 127 characters.
  EXPECT_EQ(longPathForm(wide), "\\\\?\\" + wide);
}

TEST(Path, JoinAndExtension) {
  EXPECT_EQ(joinPath({"/home/u/", "kiln"}, PathRules::slash), "/home/u/kiln");
  EXPECT_EQ(joinPath({".", "kiln"}, PathRules::slash), "kiln");
  EXPECT_EQ(joinPath({"/r", "."}, PathRules::slash), "/r");
  // An empty join stays empty, where cleaning an empty path would give ".", so callers can tell
  // that no part was given.
  EXPECT_EQ(joinPath({"", ""}, PathRules::slash), "");
  EXPECT_EQ(joinPath({"C:\\Program Files (x86)\\Steam", "steamapps", "common", "Zorbo"}, PathRules::windows),
            "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Zorbo");
  EXPECT_EQ(joinPath({"D:/Steam/", "steamapps"}, PathRules::windows), "D:\\Steam\\steamapps");
  EXPECT_EQ(joinPath({"C:", "x"}, PathRules::windows), "C:x");
  EXPECT_EQ(joinPath({"", ""}, PathRules::windows), "");

  EXPECT_EQ(extension("/a.b/Zorbo Rodi.CMD", PathRules::slash), ".CMD");
  EXPECT_EQ(extension("/a.b/Zorbo Rodi", PathRules::slash), "");
  EXPECT_EQ(extension("x/.sh", PathRules::slash), ".sh");
  // The backslash does not end the search under the slash rules, so the dot in "a.b" is found and
  // the rest of the text comes with it.
  EXPECT_EQ(extension("a.b\\Zorbo", PathRules::slash), ".b\\Zorbo");
  EXPECT_EQ(extension("C:\\a.b\\Zorbo", PathRules::windows), "");
  EXPECT_EQ(extension("C:/a.b/Zorbo", PathRules::windows), "");

  // Two separators, "host", a separator and "share" are 2 + 4 + 1 + 5 = 12 characters; the "\x"
  // after them is not part of the volume.
  EXPECT_EQ(windowsVolumeLength("\\\\host\\share\\x"), 12u);
  EXPECT_EQ(windowsVolumeLength("\\\\host"), 0u);
  EXPECT_TRUE(isAbsolutePath("\\\\host\\share", PathRules::windows));
  EXPECT_FALSE(isAbsolutePath("C:x", PathRules::windows));
  EXPECT_FALSE(isAbsolutePath("C:\\x", PathRules::slash));
}

}  // namespace
}  // namespace kiln::sys

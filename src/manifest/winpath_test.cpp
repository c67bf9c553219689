/*
 * Checks the Windows path helpers on literal strings: a table of raw paths with their cleaned
 * forms, then single cases for joining, for the extension and for the volume length.
 */
#include "manifest/winpath.h"

#include <gtest/gtest.h>

namespace kiln::manifest {
namespace {

TEST(WindowsPath, CleanJoinAndExtension) {
  struct Case {
    const char* in;
    const char* clean;
  } cases[] = {
      {"", "."},
      {"C:/Games//Steam\\", "C:\\Games\\Steam"},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {"C:\\..\\x", "C:\\x"},
      {"C:\\", "C:\\"},
      {"C:", "C:."},
      {"C:a\\..\\..", "C:.."},
      {"\\\\host\\share", "\\\\host\\share"},
      {"//host/share/x/../y", "\\\\host\\share\\y"},
      {"\\a\\..\\..\\b", "\\b"},
      {"..\\..\\a", "..\\..\\a"},
      {"a/b/", "a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanWindowsPath(c.in), c.clean) << c.in;

  EXPECT_EQ(joinWindowsPath({"C:\\Program Files (x86)\\Steam", "steamapps", "common", "Zorbo"}),
            "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Zorbo");
  EXPECT_EQ(joinWindowsPath({"D:/Steam/", "steamapps"}), "D:\\Steam\\steamapps");
  // A bare drive gets no backslash when joined, since C:x is relative to the drive's current
  // directory and C:\x is not.
  EXPECT_EQ(joinWindowsPath({"C:", "x"}), "C:x");
  EXPECT_EQ(joinWindowsPath({"", ""}), "");
  EXPECT_EQ(windowsExtension("C:\\a.b\\Zorbo Rodi.CMD"), ".CMD");
  EXPECT_EQ(windowsExtension("C:\\a.b\\Zorbo"), "");
  EXPECT_EQ(windowsExtension("C:/a.b/Zorbo"), "");
  // The volume is \\host\share: 2 backslashes, 4 letters, 1 backslash and 5 letters make 12.
  EXPECT_EQ(windowsVolumeLength("\\\\host\\share\\x"), 12u);
  EXPECT_EQ(windowsVolumeLength("\\\\host"), 0u);
}

}  // namespace
}  // namespace kiln::manifest

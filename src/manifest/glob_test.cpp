#include "manifest/glob.h"

#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include "sys/path.h"

namespace kiln::manifest {
namespace {

using kiln::testing::TempDir;
using kiln::testing::writeFile;

// The folder is taken as written, whatever it is called: the same patterns find the same files in
// folders whose names would be patterns of their own.
TEST(Glob, Expands) {
  TempDir t;
  std::vector<std::string> folders = {"plain", "Games [SSD]", "[", "a[b]c"};
  // Names Windows cannot hold, or reads as two elements.
  if (sys::kNativePathRules == sys::PathRules::slash)
    folders.insert(folders.end(), {"a*b", "x?y", "back\\slash"});
  for (const std::string& folder : folders) {
    std::string d = t / folder;
    for (const char* f : {"b/Zorbo Rodi.sh", "b/Zorbo Rodi.command", "b/zorbo dozo.sh", "b/.hidden.sh",
                          "b/a*", "b/sub/x.sh", "c/sub/y.sh", "c/other/sub"}) {
      writeFile(d + "/" + f, "");
    }
    std::filesystem::create_directories(d + "/b/Zorbo Rodi folder");
    struct Case {
      std::string pattern;
      std::vector<std::string> matches;
    } cases[] = {
        {"b/Zorbo Rodi*", {d + "/b/Zorbo Rodi folder", d + "/b/Zorbo Rodi.command", d + "/b/Zorbo Rodi.sh"}},
        {"b/*.sh", {d + "/b/.hidden.sh", d + "/b/Zorbo Rodi.sh", d + "/b/zorbo dozo.sh"}},
        {"b/zorbo*", {d + "/b/zorbo dozo.sh"}},  // letter case is exact
        {"b/a\\*", {d + "/b/a*"}},
        {"b/[a-b]?", {d + "/b/a*"}},
        {"*/sub/*.sh", {d + "/b/sub/x.sh", d + "/c/sub/y.sh"}},
        {"*/sub", {d + "/b/sub", d + "/c/sub"}},
        {"b", {d + "/b"}},
        {"b/sub/x.sh", {d + "/b/sub/x.sh"}},  // no wildcard: the path itself when it exists
        {"b/sub/nope.sh", {}},
        {"missing/*", {}},
        {"b/[", {}},
        {"b/[a-*", {}},
        {"b/x\\", {}},
        {"b/Zorbo Rodi.sh/*", {}},  // a file is no folder to look in
    };
    for (const Case& c : cases) EXPECT_EQ(glob(d, c.pattern), c.matches) << folder << ": " << c.pattern;
  }
}

TEST(Glob, RelativePatternsStartHere) {
  TempDir t;
  writeFile(t / "run.sh", "");
  writeFile(t / "sub/x.sh", "");
  std::string was = std::filesystem::current_path();
  ASSERT_EQ(chdir(t.path().c_str()), 0);
  auto matches = glob("", "*.sh");
  auto nested = glob("", "*/x.sh");
  ASSERT_EQ(chdir(was.c_str()), 0);
  EXPECT_EQ(matches, (std::vector<std::string>{"run.sh"}));
  EXPECT_EQ(nested, (std::vector<std::string>{"sub/x.sh"}));
}

}  // namespace
}  // namespace kiln::manifest

#include "manifest/glob.h"

#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"

namespace kiln::manifest {
namespace {

using kiln::testing::TempDir;
using kiln::testing::writeFile;

TEST(Glob, Expands) {
  TempDir t;
  for (const char* f : {"b/Zorbo Rodi.sh", "b/Zorbo Rodi.command", "b/zorbo dozo.sh", "b/.hidden.sh", "b/a*",
                        "b/sub/x.sh", "c/sub/y.sh", "c/other/sub"}) {
    writeFile(t / f, "");
  }
  std::filesystem::create_directories(t / "b/Zorbo Rodi folder");
  std::string d = t.path();
  struct Case {
    std::string pattern;
    std::vector<std::string> matches;
  } cases[] = {
      {d + "/b/Zorbo Rodi*",
       {d + "/b/Zorbo Rodi folder", d + "/b/Zorbo Rodi.command", d + "/b/Zorbo Rodi.sh"}},
      {d + "/b/*.sh", {d + "/b/.hidden.sh", d + "/b/Zorbo Rodi.sh", d + "/b/zorbo dozo.sh"}},
      {d + "/b/zorbo*", {d + "/b/zorbo dozo.sh"}},  // letter case is exact
      {d + "/b/a\\*", {d + "/b/a*"}},
      {d + "/b/[a-b]?", {d + "/b/a*"}},
      {d + "/*/sub/*.sh", {d + "/b/sub/x.sh", d + "/c/sub/y.sh"}},
      {d + "/*/sub", {d + "/b/sub", d + "/c/sub"}},
      {d + "/b/sub/x.sh", {d + "/b/sub/x.sh"}},  // no wildcard: the path itself when it exists
      {d + "/b/sub/nope.sh", {}},
      {d + "/missing/*", {}},
      {d + "/b/[", {}},
      {d + "/b/[a-*", {}},
      {d + "/b/x\\", {}},
      {d + "/b/Zorbo Rodi.sh/*", {}},  // a file is no folder to look in
  };
  for (const Case& c : cases) EXPECT_EQ(glob(c.pattern), c.matches) << c.pattern;
}

TEST(Glob, RelativePatternsStartHere) {
  TempDir t;
  writeFile(t / "run.sh", "");
  std::string was = std::filesystem::current_path();
  ASSERT_EQ(chdir(t.path().c_str()), 0);
  auto matches = glob("*.sh");
  ASSERT_EQ(chdir(was.c_str()), 0);
  EXPECT_EQ(matches, (std::vector<std::string>{"run.sh"}));
}

}  // namespace
}  // namespace kiln::manifest

// The program as a whole, started as a process: start-up, fatal errors, flags.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"

namespace kiln {
namespace {

using testing::readFile;
using testing::TempDir;

TEST(Program, BrokenEmbeddedManifestIsFatal) {
  TempDir home;
  auto r = testing::runProgram(KILN_BROKEN_BIN, {}, testing::privateEnv(home.path()));
  EXPECT_EQ(r.exitCode, 1);
  std::string log = readFile(home / ".config/kiln-launcher/launcher.log");
  EXPECT_NE(log.find(" start "), std::string::npos) << log;
  EXPECT_NE(log.find(" stopped: launcher.json: "), std::string::npos) << log;
  EXPECT_NE(r.err.find("launcher.json: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("The installer stopped: launcher.json: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n\nDetails: " + home.path() + "/.config/kiln-launcher/launcher.log"), std::string::npos)
      << r.err;
}

TEST(Program, BadFlagsEndBeforeTheLog) {
  TempDir home;
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {{{"-nope"}, 2}, {{"-build=maybe"}, 2}, {{"-h"}, 0}, {{"-help"}, 0}};
  for (const Case& c : cases) {
    auto r = testing::runProgram(KILN_TEST_BIN, c.args, testing::privateEnv(home.path()));
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_NE(r.err.find("Usage of "), std::string::npos);
  }
  EXPECT_FALSE(testing::exists(home / ".config/kiln-launcher/launcher.log"));
}

TEST(Program, AllGamesWithBuildBuildsNothing) {
  TempDir home, shots;
  auto r = testing::runProgram(KILN_TEST_BIN, {"-all", "-build", "-shots", shots.path()},
                               testing::privateEnv(home.path()));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(testing::exists(home / "kiln"));
  EXPECT_FALSE(testing::exists(home / ".config/kiln-launcher/zorbo-kiln.json"));
  std::string log = readFile(home / ".config/kiln-launcher/launcher.log");
  EXPECT_NE(log.find(" start " KILN_TEST_BIN " v0.1.0 (1111111111111111111111111111111111111111)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("setup exit"), std::string::npos) << log;
}

// The shipped game builds on Windows only: on Linux -build refuses at once with the start page's
// sentence, on the standard error as well, and downloads nothing (the tour needs no display).
TEST(Program, BuildOnASystemTheGameDoesNotBuildOnSaysWhereItBuilds) {
  TempDir home, shots;
  testing::writeFile(home / "Games/Zorbo/VAVAZAVA.EXE", "");
  testing::writeFile(home / ".config/kiln-launcher/zorbo-kiln.json",
                     "{\"game\": \"" + home / "Games/Zorbo" + "\"}");
  auto r = testing::runProgram(KILN_SHIPPED_BIN, {"-build", "-shots", shots.path()}, testing::privateEnv(home.path()));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, ::testing::HasSubstr("kiln: This game builds on Windows only.\n"));
  EXPECT_FALSE(testing::exists(home / "kiln"));
  EXPECT_EQ(readFile(home / ".config/kiln-launcher/launcher.log").find("setup exit"), std::string::npos);
}

// Where no display can be reached SDL would fall back on a driver that shows nothing; the program says so
// and ends instead, and -build builds nothing.
TEST(Program, WithoutADisplayItSaysSoAndEnds) {
  const std::vector<std::vector<std::string>> displays = {
      {},                                       // nothing set, as over SSH
      {"DISPLAY=:9173", "WAYLAND_DISPLAY=nowhere-9173"},  // set, but no server there
  };
  for (const auto& display : displays) {
    TempDir home;
    std::vector<std::string> env = testing::privateEnv(home.path());
    env.insert(env.end(), display.begin(), display.end());
    auto r = testing::runProgram(KILN_TEST_BIN, {"-build"}, env, 20);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The window library may say something of its own before.
    EXPECT_THAT(r.err, ::testing::EndsWith("kiln: no display to open a window on (DISPLAY and WAYLAND_DISPLAY "
                                           "are unset or cannot be reached).\n"));
    EXPECT_FALSE(testing::exists(home / "kiln"));
    EXPECT_EQ(readFile(home / ".config/kiln-launcher/launcher.log").find("setup exit"), std::string::npos);
  }
}

}  // namespace
}  // namespace kiln

// The program as a whole, started as a process: start-up, fatal errors, flags.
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

}  // namespace
}  // namespace kiln

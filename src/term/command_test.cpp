/*
 * Checks program lookup and command runs against real files and real child processes. The lookup
 * tests build small folder trees and point PATH, and where needed the current folder, at them
 * through scoped objects that must outlive the lookups. The command tests mostly run sh scripts
 * that report what the child sees; descriptor counts and a search for zombies show what a start
 * left behind.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "support/files.h"
#include "term/term.h"
#include "term/testing_posix.h"

namespace kiln::term {
namespace {

using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using namespace kiln::term::testing;

Command shell(const std::string& script) {
  return Command{"sh", {"-c", script}, {}, ""};
}

TEST(LookPath, SearchesPathForAnExecutableFile) {
  TempDir tmp;
  writeFile(tmp / "a/tool", "#!/bin/sh\n", 0644);  // not executable: skipped
  writeFile(tmp / "a/sub/.keep", "");
  writeFile(tmp / "b/tool", "#!/bin/sh\n", 0755);
  writeFile(tmp / "b/sub", "#!/bin/sh\n", 0755);
  // Folder a comes first, so its unfit entries must be passed over: "tool" skips the 0644 file and
  // "sub" the directory before b is reached.
  ScopedEnv path("PATH", (tmp / "a" + ":" + tmp / "b").c_str());
  struct Case {
    std::string name, found;
  } cases[] = {
      {"tool", tmp / "b/tool"},
      {"sub", tmp / "b/sub"},  // a folder of that name is no program
      {tmp / "b/tool", tmp / "b/tool"},
      {tmp / "a/tool", ""},
      {tmp / "a/sub", ""},
      {"missing", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Result<std::string> got = lookPath(c.name);
    if (c.found.empty()) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().text(), "exec: \"" + c.name + "\": executable file not found in $PATH");
    } else {
      ASSERT_TRUE(got.ok()) << got.error().text();
      EXPECT_EQ(*got, c.found);
    }
  }
}

TEST(LookPath, ARelativeNameWithASeparatorIsTakenFromTheGivenFolder) {
  TempDir tmp;
  writeFile(tmp / "project/setup.sh", "#!/bin/sh\n", 0755);
  writeFile(tmp / "project/tools/build.sh", "#!/bin/sh\n", 0755);
  // Both project and bin hold a tool, so the bare name shows which of the two is searched.
  writeFile(tmp / "project/tool", "#!/bin/sh\n", 0755);
  writeFile(tmp / "bin/tool", "#!/bin/sh\n", 0755);
  ScopedEnv path("PATH", (tmp / "bin").c_str());
  ScopedCwd cwd(tmp.path());  // holds none of the names below at its top
  const std::string project = tmp / "project";
  // The folder is joined as plain text, not normalised: "./setup.sh" gives project +
  // "/./setup.sh".
  struct Case {
    std::string name, found;
  } cases[] = {
      {"./setup.sh", project + "/./setup.sh"},
      {"tools/build.sh", project + "/tools/build.sh"},
      {"../project/setup.sh", project + "/../project/setup.sh"},
      {tmp / "bin/tool", tmp / "bin/tool"},  // an absolute name stays as it is
      {"tool", tmp / "bin/tool"},            // a bare name is searched on PATH only
      {"./missing.sh", ""},
  };
  for (const Case& c : cases) {
    Result<std::string> got = lookPath(c.name, project);
    if (c.found.empty()) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().text(), "exec: \"" + c.name + "\": executable file not found in $PATH");
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
      EXPECT_EQ(*got, c.found);
    }
  }
}

TEST(LookPath, AnEmptyEntryIsTheCurrentFolderAndNoPathFindsNothing) {
  TempDir tmp;
  writeFile(tmp / "tool", "#!/bin/sh\n", 0755);
  ScopedCwd cwd(tmp.path());
  {
    // The two colons enclose an empty entry, which stands for the current folder, hence "./tool".
    ScopedEnv path("PATH", "/nonexistent::/also-not");
    Result<std::string> got = lookPath("tool");
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_EQ(*got, "./tool");
  }
  // A wholly empty PATH has no entries: tool is still in the current folder, yet must not be
  // found.
  ScopedEnv path("PATH", "");
  EXPECT_FALSE(lookPath("tool").ok());
}

TEST(Command, RunCapturesStandardOutputAndTheExitCode) {
  // The output lacks "err", since standard error is not captured. $$ is the shell's own pid, so
  // readlink shows the input the shell was given.
  Result<Command::Finished> done = shell("echo out; echo err >&2; readlink /proc/$$/fd/0; exit 4").run();
  ASSERT_TRUE(done.ok()) << done.error().text();
  EXPECT_EQ(done->output, "out\n/dev/null\n");
  EXPECT_EQ(done->exitCode, 4u);
}

TEST(Command, RunsWithTheExtraEnvironmentInDir) {
  TempDir tmp;
  ScopedEnv a("KILN_TEST_A", "old");
  ScopedEnv b("KILN_TEST_B", "kept");
  Command cmd = shell(R"sh(printf "%s %s %s %s" "$KILN_TEST_A" "$KILN_TEST_B" "$KILN_TEST_C" "$(pwd -P)")sh");
  // The last entry for a name wins: "new" replaces both "first" and the inherited "old", while
  // KILN_TEST_B comes through untouched.
  cmd.env = {"KILN_TEST_A=first", "KILN_TEST_C=c with spaces", "KILN_TEST_A=new"};
  cmd.dir = tmp.path();
  Result<Command::Finished> done = cmd.run();
  ASSERT_TRUE(done.ok()) << done.error().text();
  // pwd -P prints the path with symbolic links resolved, so the expected one is resolved too.
  char real[PATH_MAX];
  ASSERT_TRUE(realpath(tmp.path().c_str(), real));
  EXPECT_EQ(done->output, std::string("new kept c with spaces ") + real);
  EXPECT_STREQ(std::getenv("KILN_TEST_A"), "old");
}

TEST(Command, FailuresToStartAreErrors) {
  TempDir tmp;
  // Executable by mode, but with neither a #! line nor a binary header, so the kernel refuses it.
  writeFile(tmp / "garbage", "not a program\n", 0755);
  struct Case {
    Command cmd;
    std::string error;
  } cases[] = {
      {Command{"kiln-no-such-program", {}, {}, ""},
       "exec: \"kiln-no-such-program\": executable file not found in $PATH"},
      {Command{tmp / "garbage", {}, {}, ""}, "fork/exec " + tmp / "garbage" + ": Exec format error"},
      {Command{"true", {}, {}, tmp / "missing"}, "chdir " + tmp / "missing" + ": No such file or directory"},
  };
  // Counted before the first start, so that a descriptor left open by any of the six failed starts
  // shows up below.
  int fds = openFds();
  for (const Case& c : cases) {
    Result<Command::Finished> done = c.cmd.run();
    ASSERT_FALSE(done.ok()) << c.error;
    EXPECT_EQ(done.error().text(), c.error);
    Error started = c.cmd.startReaped();
    // A failed exec or chdir must come back from the call itself, not through the background task.
    ASSERT_TRUE(started) << c.error;
    EXPECT_EQ(started.text(), c.error);
  }
  EXPECT_EQ(openFds(), fds);
  EXPECT_TRUE(zombieChildren().empty());
}

TEST(Command, StartReapedLeavesNoZombie) {
  TempDir tmp;
  // startReaped gives no pid back, so the script writes its own to a file.
  Command cmd = shell("echo $$ > pid");
  cmd.dir = tmp.path();
  ASSERT_TRUE(cmd.startReaped().ok());
  int pid = pidFrom(tmp / "pid");
  ASSERT_GT(pid, 0);
  // A child nobody waits for would stay a zombie for good.
  EXPECT_TRUE(eventually([&] { return stateOf(pid).first == 0; }));
}

}  // namespace
}  // namespace kiln::term

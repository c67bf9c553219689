#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/files.h"
#include "term/answers.h"
#include "term/term.h"
#include "term/testing_posix.h"

namespace kiln::term {
namespace {

using kiln::testing::ScopedEnv;
using kiln::testing::TempDir;
using kiln::testing::writeFile;
using namespace kiln::term::testing;

struct Outcome {
  std::string out;
  uint32_t code = 0;
};

// Runs a shell script under the terminal to its end; extra values become $1, $2...
Outcome runScript(const std::string& script, std::vector<std::string> extra = {},
                  const std::string& dir = "/") {
  std::vector<std::string> args = {"-c", script, "sh"};
  args.insert(args.end(), extra.begin(), extra.end());
  Result<std::unique_ptr<Proc>> proc = Start(dir, "sh", args);
  if (!proc.ok()) {
    ADD_FAILURE() << proc.error().text();
    return {};
  }
  Outcome run;
  run.out = readAll(**proc);
  run.code = (*proc)->Wait();
  return run;
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? buf : path;
}

// A helper in a session of its own that ignores hang-ups keeps the terminal open after the setup has
// exited: the output still ends about two seconds later, with the setup's code, and the helper is gone.
TEST(Start, OutputEndsShortlyAfterTheSetupWhateverStillHoldsTheTerminal) {
  TempDir tmp;
  auto started = std::chrono::steady_clock::now();
  Outcome run = runScript(
      "setsid sh -c 'trap \"\" HUP; echo $$ > helper.pid; echo helper; exec sleep 30' &"
      "while [ ! -s helper.pid ]; do sleep 0.05; done; exit 3",
      {},
      tmp.path());
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.code, 3u);
  EXPECT_NE(run.out.find("helper"), std::string::npos) << run.out;
  EXPECT_LT(took, std::chrono::seconds(10)) << "the output did not end when the setup did";
  int helper = std::atoi(kiln::testing::readFile(tmp / "helper.pid").c_str());
  ASSERT_GT(helper, 0);
  std::string stat = kiln::testing::readFile("/proc/" + std::to_string(helper) + "/stat");
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << "the helper still runs: " << stat;
}

TEST(Start, FailuresReturnTheErrorAndLeaveNothingBehind) {
  TempDir tmp;
  writeFile(tmp / "garbage", "not a program\n", 0755);
  struct Case {
    std::string dir, name, error;
  } cases[] = {
      {"/", "kiln-no-such-program", "exec: \"kiln-no-such-program\": executable file not found in $PATH"},
      {tmp / "missing", "sh", "chdir " + tmp / "missing" + ": No such file or directory"},
      {"/", tmp / "garbage", "fork/exec " + tmp / "garbage" + ": Exec format error"},
  };
  int fds = openFds();
  for (const Case& c : cases) {
    Result<std::unique_ptr<Proc>> proc = Start(c.dir, c.name, {});
    ASSERT_FALSE(proc.ok()) << c.name;
    EXPECT_EQ(proc.error().text(), c.error);
  }
  EXPECT_EQ(openFds(), fds);
  EXPECT_TRUE(zombieChildren().empty());
}

TEST(Start, TheTerminalIs250By50AndControlsTheChild) {
  // /dev/tty opens only for a process with a controlling terminal.
  Outcome run = runScript("stty size < /dev/tty");
  EXPECT_EQ(run.out, "50 250\n");
  EXPECT_EQ(run.code, 0u);
}

TEST(Start, ArgumentsArriveUnchanged) {
  Outcome run = runScript(R"(printf "[%s]" "$@")", {"a b", "", "\"quoted\"", "back\\slash\\", "$HOME *"});
  EXPECT_EQ(run.out, "[a b][][\"quoted\"][back\\slash\\][$HOME *]");
}

TEST(Read, LineEndsArriveAsTheProgramWroteThem) {
  // A terminal's own LF to CR LF mapping would turn the CR LF into CR CR LF.
  EXPECT_EQ(runScript(R"(printf 'a\r\nb\nc\rd')").out, "a\r\nb\nc\rd");
}

TEST(Start, TheChildGetsThisEnvironment) {
  ScopedEnv launcher("KILN_LAUNCHER", "1");
  EXPECT_EQ(runScript(R"(printf "%s" "$KILN_LAUNCHER")").out, "1");
}

TEST(Start, RunsInDir) {
  TempDir tmp;
  EXPECT_EQ(runScript("pwd -P", {}, tmp.path()).out, realPath(tmp.path()) + "\n");
}

TEST(Start, ARelativeProgramPathMeansTheSetupsFolder) {
  TempDir tmp;
  // The same names under the caller's own folder must not stand in for the project's scripts.
  for (const char* where : {"project", "caller"}) {
    std::string script = std::string("#!/bin/sh\nprintf '%s' ") + where + "\n";
    writeFile(tmp / (std::string(where) + "/setup.sh"), script, 0755);
    writeFile(tmp / (std::string(where) + "/tools/build.sh"), script, 0755);
  }
  ScopedCwd cwd(tmp / "caller");
  for (const char* name : {"./setup.sh", "tools/build.sh"}) {
    Result<std::unique_ptr<Proc>> proc = Start(tmp / "project", name, {});
    ASSERT_TRUE(proc.ok()) << name << ": " << proc.error().text();
    EXPECT_EQ(readAll(**proc), "project") << name;
    EXPECT_EQ((*proc)->Wait(), 0u);
  }
  // Relative to a relative folder, which is taken from the caller's folder as the child's folder is.
  ScopedCwd parent(tmp.path());
  Result<std::unique_ptr<Proc>> proc = Start("project", "./setup.sh", {});
  ASSERT_TRUE(proc.ok()) << proc.error().text();
  EXPECT_EQ(readAll(**proc), "project");
  EXPECT_EQ((*proc)->Wait(), 0u);
}

TEST(Wait, GivesTheExitStatusAndTheSameCodeAgain) {
  struct Case {
    const char* script;
    uint32_t code;
  } cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -KILL $$", 137}, {"kill -TERM $$", 143}};
  for (const Case& c : cases) {
    Result<std::unique_ptr<Proc>> proc = Start("/", "sh", {"-c", c.script});
    ASSERT_TRUE(proc.ok()) << proc.error().text();
    readAll(**proc);
    EXPECT_EQ((*proc)->Wait(), c.code) << c.script;
    EXPECT_EQ((*proc)->Wait(), c.code) << c.script;
  }
}

TEST(Read, DeliversOutputWrittenRightBeforeTheExit) {
  Outcome run = runScript(R"(head -c 400000 /dev/zero | tr '\0' x; exit 5)");
  EXPECT_EQ(run.out.size(), 400000u);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), 'x'), 400000);
  EXPECT_EQ(run.code, 5u);
}

TEST(Read, EndsOnlyWhenEveryHolderOfTheTerminalHasEnded) {
  // The background child outlives the shell and writes later.
  Outcome run = runScript("trap '' HUP; (sleep 0.3; echo late) & echo early");
  EXPECT_EQ(run.out, "early\nlate\n");
}

TEST(Write, ReachesTheProgramsInput) {
  Result<std::unique_ptr<Proc>> proc =
      Start("/", "sh", {"-c", "stty -echo; echo ready; read x; echo \"got $x\""});
  ASSERT_TRUE(proc.ok()) << proc.error().text();
  std::string out = readUntil(**proc, "ready\n");
  ASSERT_TRUE((*proc)->Write("hello\n").ok());
  out += readAll(**proc);
  EXPECT_EQ(out, "ready\ngot hello\n");
  EXPECT_EQ((*proc)->Wait(), 0u);
  EXPECT_FALSE((*proc)->Write("late\n").ok());
}

// Keys as the user types them: text, a Backspace, Enter as CR, and Ctrl+C, which interrupts.
TEST(Write, TypedKeysReachAProgramThatReadsALine) {
  Result<std::unique_ptr<Proc>> proc = Start(
      "/", "sh",
      {"-c", "echo ready; read line; echo \"got [$line]\"; trap 'echo interrupted; exit 5' INT; echo waiting; "
             "while :; do sleep 0.05; done"});
  ASSERT_TRUE(proc.ok()) << proc.error().text();
  readUntil(**proc, "ready\n");
  for (const char* key : {"h", "e", "l", "l", "p", "\x7f", "o", " ", "w", "o", "r", "l", "d", "\r"}) {
    ASSERT_TRUE((*proc)->Write(key).ok()) << key;
  }
  std::string out = readUntil(**proc, "waiting\n");
  EXPECT_NE(out.find("got [hello world]\n"), std::string::npos) << out;
  ASSERT_TRUE((*proc)->Write("\x03").ok());
  out = readAll(**proc);
  EXPECT_NE(out.find("interrupted"), std::string::npos) << out;
  EXPECT_EQ((*proc)->Wait(), 5u);
  Error late = (*proc)->Write("x");
  ASSERT_TRUE(late);
  EXPECT_EQ(late.text(), "writing the terminal: it is closed");
}

// Writing to a program that has ended, or that reads nothing while its input fills, fails at once and
// ends nothing here (no SIGPIPE); so does the end of a run whose watcher was killed.
TEST(Write, FailsCleanlyWhenNobodyReads) {
  Result<std::unique_ptr<Proc>> gone = Start("/", "sh", {"-c", "echo bye"});
  ASSERT_TRUE(gone.ok()) << gone.error().text();
  readAll(**gone);
  EXPECT_TRUE(eventually([&] { return static_cast<bool>((*gone)->Write("x")); }));
  EXPECT_EQ((*gone)->Wait(), 0u);

  Result<std::unique_ptr<Proc>> deaf = Start("/", "sh", {"-c", "stty raw -echo; echo ready; sleep 300"});
  ASSERT_TRUE(deaf.ok()) << deaf.error().text();
  readUntil(**deaf, "ready");
  Error full;
  std::string chunk(1024, 'k');
  for (int i = 0; i < 4096 && !full; i++) full = (*deaf)->Write(chunk);
  ASSERT_TRUE(full) << "the input never filled";
  EXPECT_EQ(full.text(), "writing the terminal: the program is not reading its input");
  // The watcher (a shell of this process's, in a session of its own) is killed before the end.
  std::vector<int> watchers = childrenNamed("kiln-watch");
  ASSERT_EQ(watchers.size(), 1u);
  kill(watchers[0], SIGKILL);
  Kill((*deaf)->Pid());
  readAll(**deaf);
  EXPECT_EQ((*deaf)->Wait(), 137u);
}

// Keys typed on another thread while the run is read to its end and waited for: they arrive until the
// program ends, and then each write fails instead of touching a closed terminal.
TEST(Write, MayComeFromAnotherThreadWhileTheRunEnds) {
  Result<std::unique_ptr<Proc>> proc =
      Start("/", "sh", {"-c", "stty -icanon -echo; echo ready; head -c 2000 >/dev/null; echo got"});
  ASSERT_TRUE(proc.ok()) << proc.error().text();
  readUntil(**proc, "ready\n");
  std::thread typist([&] {
    while (!(*proc)->Write("k")) std::this_thread::sleep_for(std::chrono::microseconds(200));
  });
  std::string out = readAll(**proc);
  uint32_t code = (*proc)->Wait();
  typist.join();
  EXPECT_EQ(out, "got\n");
  EXPECT_EQ(code, 0u);
}

TEST(Write, TheInputNeverEndsWhileTheProgramRuns) {
  Result<std::unique_ptr<Proc>> proc = Start("/", "sh", {"-c", "echo ready; read x; echo got"});
  ASSERT_TRUE(proc.ok()) << proc.error().text();
  std::string out = readUntil(**proc, "ready");
  // Give a program that saw the end of its input time to print.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Kill((*proc)->Pid());
  out += readAll(**proc);
  EXPECT_EQ(out.find("got"), std::string::npos) << out;
  EXPECT_EQ((*proc)->Wait(), 137u);
}

const Rgb kText{0x8f, 0x96, 0xa3}, kBackground{10, 12, 17};

// A program that asks where the cursor is and reads the answer, giving up after ten seconds, gets it
// from a reader that answers as the installer does.
TEST(Answers, AProgramUnderTheTerminalGetsItsAnswer) {
  Result<std::unique_ptr<Proc>> proc = Start(
      "/", "sh",
      {"-c", "stty -icanon -echo min 0 time 100; printf 'Progress \\033[6n'; reply=$(dd bs=64 count=1 2>/dev/null);"
             "printf '\\033]11;?\\033\\\\'; colour=$(dd bs=64 count=1 2>/dev/null);"
             "echo; echo \"answer [$reply] [$colour]\" | tr '\\033' E"});
  ASSERT_TRUE(proc.ok()) << proc.error().text();
  QueryScanner scanner;
  CleanCarry carry;
  std::string shown;
  char buf[4096];
  for (;;) {
    Result<size_t> n = (*proc)->Read(buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    std::string_view chunk(buf, *n);
    size_t done = 0;
    for (const Asked& asked : scanner.feed(chunk)) {
      shown += carry.feed(chunk.substr(done, asked.end - done));
      done = asked.end;
      ASSERT_TRUE((*proc)->Write(answer(asked, cursorAfter(1, shown), kText, kBackground)).ok());
    }
    shown += carry.feed(chunk.substr(done));
  }
  shown += carry.flush();
  EXPECT_EQ((*proc)->Wait(), 0u);
  EXPECT_NE(shown.find("answer [E[1;10R] [E]11;rgb:0a0a/0c0c/1111E\\]"), std::string::npos) << shown;
}

TEST(Start, ManyRunsLeaveNoDescriptorOrZombie) {
  int fds = openFds();
  for (int i = 0; i < 200; i++) {
    Result<std::unique_ptr<Proc>> proc = Start("/", "true", {});
    ASSERT_TRUE(proc.ok()) << proc.error().text();
    readAll(**proc);
    ASSERT_EQ((*proc)->Wait(), 0u);
  }
  EXPECT_EQ(openFds(), fds);
  EXPECT_TRUE(zombieChildren().empty());
}

TEST(Proc, DroppedWithoutWaitIsReaped) {
  int pid = 0;
  {
    Result<std::unique_ptr<Proc>> proc = Start("/", "sh", {"-c", "echo ready; sleep 300"});
    ASSERT_TRUE(proc.ok()) << proc.error().text();
    readUntil(**proc, "ready");
    pid = static_cast<int>((*proc)->Pid());
  }
  // Closing the terminal hangs the program up; a background wait then reaps it.
  EXPECT_TRUE(eventually([&] { return stateOf(pid).first == 0; }));
}

}  // namespace
}  // namespace kiln::term

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "support/files.h"
#include "term/term.h"
#include "term/testing_posix.h"

namespace kiln::term {
namespace {

using kiln::testing::TempDir;
using namespace kiln::term::testing;

TEST(Kill, EndsTheWholeTreeAlsoChildrenThatLeftOrIgnoreSignals) {
  TempDir tmp;
  std::string script =
      "setsid sh -c 'echo $$ > escaped; exec sleep 300' &\n"
      "sh -c 'trap \"\" TERM HUP; echo $$ > stubborn; exec sleep 300' &\n"
      "sh -c 'sleep 300 & echo $! > grandchild; wait' &\n"
      "(sh -c 'echo $$ > orphan; exec sleep 300' &)\n"  // its parent ends at once
      "echo ready; wait\n";
  Result<std::unique_ptr<Proc>> proc = Start(tmp.path(), "sh", {"-c", script});
  ASSERT_TRUE(proc.ok()) << proc.error().text();
  readUntil(**proc, "ready");
  std::vector<int> pids = {pidFrom(tmp / "escaped"), pidFrom(tmp / "stubborn"), pidFrom(tmp / "grandchild"),
                           pidFrom(tmp / "orphan")};
  for (int pid : pids) ASSERT_TRUE(pid > 0 && alive(pid));

  Kill((*proc)->Pid());
  for (int pid : pids) {
    EXPECT_FALSE(alive(pid)) << pid;
    if (alive(pid)) kill(pid, SIGKILL);  // so that a failure does not hang the read below
  }
  EXPECT_FALSE(alive(static_cast<int>((*proc)->Pid())));
  readAll(**proc);
  EXPECT_EQ((*proc)->Wait(), 137u);
}

TEST(Kill, AGonePidTouchesNothing) {
  Result<std::unique_ptr<Proc>> bystander = Start("/", "sh", {"-c", "echo ready; sleep 300"});
  ASSERT_TRUE(bystander.ok()) << bystander.error().text();
  readUntil(**bystander, "ready");
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);

  Kill(gone);
  EXPECT_TRUE(alive(static_cast<int>((*bystander)->Pid())));
  Kill((*bystander)->Pid());
  readAll(**bystander);
  EXPECT_EQ((*bystander)->Wait(), 137u);
}

}  // namespace
}  // namespace kiln::term

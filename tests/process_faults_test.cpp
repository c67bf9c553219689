// Ending a setup that spreads: grandchildren in a session of their own and ones that ignore SIGTERM,
// daemons that forked twice and left the setup's session, a setup that forks as fast as it can while it
// is cancelled. Cancelling, again and again, closing the window and the run's end leave no process, no
// zombie and no descriptor.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "app/window.h"
#include "run_fixture.h"

namespace kiln {
namespace {

using testing::alive;
using testing::readFile;


int openFds() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
  closedir(dir);
  return count - 1;  // the listing's own descriptor
}

// Processes in any state whose stat line satisfies pred(pid, state, ppid).
template <class Pred>
std::vector<int> processes(Pred pred) {
  std::vector<int> out;
  DIR* dir = opendir("/proc");
  while (dirent* e = readdir(dir)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::string stat = readFile("/proc/" + std::string(e->d_name) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    char state = stat[close + 2];
    int ppid = std::atoi(stat.c_str() + close + 4);
    if (pred(pid, state, ppid)) out.push_back(pid);
  }
  closedir(dir);
  return out;
}

std::vector<int> zombieChildren() {
  int self = getpid();
  return processes([self](int, char state, int ppid) { return state == 'Z' && ppid == self; });
}

// Processes whose working folder lies under dir: every process of a setup started there.
std::vector<int> processesIn(const std::string& dir) {
  return processes([&dir](int pid, char, int) {
    char buf[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), buf, sizeof buf);
    return n > 0 && std::string(buf, size_t(n)).rfind(dir, 0) == 0;
  });
}

// Processes that have not ended and whose environment holds entry ("KEY=value"): every process of a
// setup started while entry was in this process's environment, wherever it went since. This process's
// own children (the run's watcher) are not the setup's.
std::vector<int> marked(const std::string& entry) {
  int self = getpid();
  return processes([&entry, self](int pid, char state, int ppid) {
    if (state == 'Z' || state == 'X' || ppid == self) return false;
    std::string env = readFile("/proc/" + std::to_string(pid) + "/environ");
    return env.rfind(entry + '\0', 0) == 0 || env.find('\0' + entry + '\0') != std::string::npos;
  });
}

// Polls until at least n marked processes run; false after the deadline.
bool markedReach(const std::string& entry, size_t n) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (marked(entry).size() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct ProcessFault : testing::RunFixture {
  // Held by each look at the game folder, which the record starts in the background every second on the
  // start screen and which holds the folder open while it reads it: the descriptors are counted between
  // looks. Shared, since a look may still run while the record ends.
  std::shared_ptr<std::mutex> looking = std::make_shared<std::mutex>();

  void SetUp() override {
    RunFixture::SetUp();
    app::Seams& seams = app::testing::seams(a);
    seams.holdsGame = [looking = looking, look = seams.holdsGame](const manifest::Manifest& mf,
                                                                   const std::string& dir) {
      std::lock_guard<std::mutex> lock(*looking);
      return look(mf, dir);
    };
    // A git checkout is not downloaded: the rounds start the setup at once.
    testing::writeFile(dest + "/.git/HEAD", "ref: refs/heads/main\n");
    testing::writeFile(dest + "/setup.sh", testing::spreadingSetup, 0755);
    a.load(demo());
    app::testing::scene(a).state.Game = gameDir;
  }

  int fdsBetweenLooks() {
    std::lock_guard<std::mutex> lock(*looking);
    return openFds();
  }

  // The setup's pid and its two grandchildren's, once it has announced its step.
  std::vector<int64_t> startSpreading() {
    a.build();
    int64_t setup = setupPidAtStep(1);
    if (setup == 0) return {};
    return {setup, std::atoll(readFile(dest + "/g1.pid").c_str()),
            std::atoll(readFile(dest + "/g2.pid").c_str())};
  }
};

TEST_F(ProcessFault, FiftyStartsAndCancelsLeaveNothingBehind) {
  // One round first, so that what the first run opens for good is in the count.
  auto warm = startSpreading();
  ASSERT_EQ(warm.size(), 3u) << console();
  a.cancel();
  waitForOutcome();
  int fds = fdsBetweenLooks();

  for (int round = 0; round < 50; round++) {
    std::vector<int64_t> tree = startSpreading();
    ASSERT_EQ(tree.size(), 3u) << "round " << round << "\n" << console();
    for (int64_t pid : tree) ASSERT_GT(pid, 0) << "round " << round;
    a.cancel();
    // The whole tree is gone when cancel returns.
    for (int64_t pid : tree) EXPECT_FALSE(alive(pid)) << "round " << round << " pid " << pid;
    waitForOutcome();
    ASSERT_EQ(a.page(), app::Page::start) << "round " << round;
  }
  EXPECT_EQ(processesIn(home.path()), std::vector<int>{});
  EXPECT_EQ(zombieChildren(), std::vector<int>{});
  EXPECT_EQ(fdsBetweenLooks(), fds);
  EXPECT_NE(log().find("\n== exit code -2 after "), std::string::npos) << log();
}

// A window whose close button has been pressed.
class ClosingWindow : public app::Window {
 public:
  double scale() override { return 1; }
  std::pair<double, double> pointer() override { return {-1, -1}; }
  app::Input input() override { return {{}, true}; }
  void setCursor(bool) override {}
  void setTitle(const std::string&) override {}
};

TEST_F(ProcessFault, ClosingTheWindowEndsTheWholeTree) {
  std::vector<int64_t> tree = startSpreading();
  ASSERT_EQ(tree.size(), 3u) << console();
  ClosingWindow closing;
  a.attach(&closing);
  EXPECT_FALSE(a.Update());
  a.attach(nullptr);
  for (int64_t pid : tree) EXPECT_FALSE(alive(pid)) << pid;
  EXPECT_EQ(processesIn(home.path()), std::vector<int>{});
  waitForOutcome();
  EXPECT_EQ(zombieChildren(), std::vector<int>{});
}

TEST_F(ProcessFault, QuittingDuringASetupEndsTheWholeTree) {
  std::vector<int64_t> tree = startSpreading();
  ASSERT_EQ(tree.size(), 3u) << console();
  app::testing::scene(a).quitting = true;
  EXPECT_FALSE(a.Update());
  app::testing::scene(a).quitting = false;
  for (int64_t pid : tree) EXPECT_FALSE(alive(pid)) << pid;
  EXPECT_EQ(processesIn(home.path()), std::vector<int>{});
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::fail);  // not cancelled: the killed setup's end is a failure
  EXPECT_EQ(zombieChildren(), std::vector<int>{});
}

// A setup that leaves a helper in a session of its own, ignoring hang-ups and holding the terminal, and
// then exits: the run still ends, shortly after the setup did, with the setup's exit code, the helper
// is gone, and the next build starts.
TEST_F(ProcessFault, AHelperThatHoldsTheTerminalDoesNotKeepTheRunGoing) {
  testing::writeFile(dest + "/setup.sh",
                     "#!/bin/sh\nrm -f helper.pid\n"
                     "setsid sh -c 'trap \"\" HUP; echo $$ > helper.pid; exec sleep 60' &\n"
                     "while [ ! -s helper.pid ]; do sleep 0.05; done\n"
                     "printf '#!/bin/sh\\n' > Demo.sh\necho '[1/1] Done'\n",
                     0755);
  for (int round = 0; round < 2; round++) {
    a.build();
    ASSERT_EQ(a.page(), app::Page::work) << "round " << round << ": Build did nothing";
    waitForOutcome(std::chrono::seconds(20));
    EXPECT_EQ(a.page(), app::Page::done) << "round " << round << ": " << reason() << "\n" << console();
    int64_t helper = std::atoll(readFile(dest + "/helper.pid").c_str());
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(alive(helper)) << "round " << round;
  }
  EXPECT_NE(log().find("\n== exit code 0 after "), std::string::npos) << log();
}

// Cancel ends a helper that left the setup's tree (its parent gone, a session of its own) but holds the
// terminal, while the setup still runs.
TEST_F(ProcessFault, CancelEndsAHelperOutsideTheTreeThatHoldsTheTerminal) {
  testing::writeFile(dest + "/setup.sh",
                     "#!/bin/sh\nrm -f helper.pid\n"
                     "( setsid sh -c 'trap \"\" HUP; echo $$ > helper.pid; exec sleep 60' & )\n"
                     "while [ ! -s helper.pid ]; do sleep 0.05; done\n"
                     "echo '[1/2] Waiting'\nsleep 300\n",
                     0755);
  a.build();
  ASSERT_NE(setupPidAtStep(1), 0) << console();
  int64_t helper = std::atoll(readFile(dest + "/helper.pid").c_str());
  ASSERT_GT(helper, 0);
  a.cancel();
  EXPECT_FALSE(alive(helper));
  waitForOutcome(std::chrono::seconds(20));
  EXPECT_EQ(a.page(), app::Page::start);
}

// Setups whose processes leave every link to the setup: daemons that fork twice and call setsid, in
// their own process group, holding no terminal. A marker in the environment finds them wherever they go.
struct EscapingSetup : ProcessFault {
  std::string mark = "KILN_ESCAPE_MARK=" + std::to_string(getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  testing::ScopedEnv markVar{"KILN_ESCAPE_MARK", mark.substr(mark.find('=') + 1).c_str()};

  void TearDown() override {
    for (int pid : marked(mark)) ::kill(pid, SIGKILL);  // a failed case leaves nothing to the next
    ProcessFault::TearDown();
  }
};

TEST_F(EscapingSetup, CancelEndsASetupThatKeepsForking) {
  testing::writeFile(dest + "/setup.sh",
                     "#!/bin/sh\necho '[1/2] Forking'\n"
                     "spread() { while :; do (setsid sh -c 'sleep 300' </dev/null >/dev/null 2>&1 &); done; }\n"
                     "spread & spread & spread &\nwait\n",
                     0755);
  a.build();
  ASSERT_NE(setupPidAtStep(1), 0) << console();
  ASSERT_TRUE(markedReach(mark, 100));
  a.cancel();
  EXPECT_EQ(marked(mark), std::vector<int>{});
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::start);
  EXPECT_EQ(marked(mark), std::vector<int>{});
  EXPECT_EQ(zombieChildren(), std::vector<int>{});
}

TEST_F(EscapingSetup, CancelEndsDaemonsThatLeftTheSession) {
  testing::writeFile(dest + "/setup.sh",
                     "#!/bin/sh\ni=0\nwhile [ $i -lt 100 ]; do\n"
                     "  (setsid sh -c 'cd /; sleep 300' </dev/null >/dev/null 2>&1 &)\n  i=$((i + 1))\ndone\n"
                     "echo '[1/2] Daemons started'\nsleep 300\n",
                     0755);
  a.build();
  ASSERT_NE(setupPidAtStep(1), 0) << console();
  ASSERT_TRUE(markedReach(mark, 201));  // the daemons' shells and sleeps, the setup
  a.cancel();
  EXPECT_EQ(marked(mark), std::vector<int>{});
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::start);
  EXPECT_EQ(zombieChildren(), std::vector<int>{});
}

TEST_F(EscapingSetup, TheRunsEndEndsProcessesInTheirOwnGroupOrSession) {
  // Half in process groups of their own (job control), half in sessions of their own; none holds the
  // terminal, so its end does not wait for them. The setup exits once all have written their pids.
  testing::writeFile(dest + "/setup.sh",
                     "#!/bin/sh\nmkdir -p up\ni=0\nset -m\nwhile [ $i -lt 50 ]; do\n"
                     "  sh -c 'echo $$ > up/g$1; exec sleep 300' sh $i </dev/null >/dev/null 2>&1 &\n"
                     "  i=$((i + 1))\ndone\nset +m\ni=0\nwhile [ $i -lt 50 ]; do\n"
                     "  setsid sh -c 'echo $$ > up/s$1; exec sleep 300' sh $i </dev/null >/dev/null 2>&1 &\n"
                     "  i=$((i + 1))\ndone\n"
                     "while [ \"$(ls up | wc -l)\" -lt 100 ]; do sleep 0.05; done\n"
                     "printf '#!/bin/sh\\n' > Demo.sh\necho '[1/1] Done'\n",
                     0755);
  a.build();
  waitForOutcome();
  EXPECT_EQ(a.page(), app::Page::done) << reason() << "\n" << console();
  EXPECT_EQ(testing::treeOf(dest + "/up").size(), 100u);
  EXPECT_EQ(marked(mark), std::vector<int>{});
  EXPECT_EQ(zombieChildren(), std::vector<int>{});
}

// The process that started the setup is killed hard (SIGKILL, a crash): the setup and the processes it
// started end with it, one that ignores hang-ups too.
TEST_F(ProcessFault, ASetupEndsWithTheProgramKilledHard) {
  testing::TempDir work;
  std::string script = "(trap '' HUP TERM; sleep 300) & echo $! > g1.pid\n"
                       "trap '' HUP; echo ready > ready; while :; do sleep 1; done\n";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t parent = ::fork();
  if (parent == 0) {
    ::dup2(out[1], 1);
    ::execl(KILN_PTY_PARENT_BIN, KILN_PTY_PARENT_BIN, work.path().c_str(), script.c_str(), nullptr);
    _exit(127);
  }
  ::close(out[1]);
  char buf[64] = {};
  ssize_t n = ::read(out[0], buf, sizeof buf - 1);
  ::close(out[0]);
  ASSERT_GT(n, 0);
  int64_t setup = std::atoll(buf);
  for (int i = 0; i < 1000 && !testing::exists(work / "ready"); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(testing::exists(work / "ready"));
  int64_t g1 = std::atoll(readFile(work / "g1.pid").c_str());
  ASSERT_GT(g1, 0);
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  for (int i = 0; i < 500 && (alive(setup) || alive(g1)); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(alive(setup));
  EXPECT_FALSE(alive(g1));
  if (alive(g1)) ::kill(pid_t(g1), SIGKILL);
  if (alive(setup)) ::kill(pid_t(setup), SIGKILL);
}

}  // namespace
}  // namespace kiln

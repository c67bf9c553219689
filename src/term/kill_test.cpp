/*
 * Starts real process trees, kills them and checks by pid that their members are gone, while an
 * unrelated process lives on. Scripts write their pids to files in a temporary folder; the tests
 * read these before the kill and probe the pids after it. The scope test skips itself without a
 * writable cgroup2 hierarchy; with one, a fake manager on a private bus makes real cgroups, which
 * have to be emptied and removed from the inside out. After a kill, each test reads the output to
 * its end before it calls Wait.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <mutex>
#include <thread>

#include "support/fakebus.h"
#include "support/files.h"
#include "term/child_posix.h"
#include "term/term.h"
#include "term/testing_posix.h"

namespace kiln::term {
namespace {

using kiln::testing::TempDir;
using namespace kiln::term::testing;

TEST(Kill, EndsTheWholeTreeAlsoChildrenThatLeftOrIgnoreSignals) {
  TempDir tmp;
  // Each line strains a different link to the setup: a session of its own, ignored TERM and HUP
  // (which stay ignored across exec), a second generation, a parent already gone. Through exec,
  // the pid written by echo $$ becomes that of the sleep.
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
  // Without this check, a process that never ran would pass as killed.
  for (int pid : pids) ASSERT_TRUE(pid > 0 && alive(pid));

  Kill((*proc)->Pid());
  for (int pid : pids) {
    EXPECT_FALSE(alive(pid)) << pid;
    if (alive(pid)) kill(pid, SIGKILL);  // so that a failure does not hang the read below
  }
  EXPECT_FALSE(alive(static_cast<int>((*proc)->Pid())));
  readAll(**proc);
  // 137 is 128 + 9, the shell's way to report an end by SIGKILL.
  EXPECT_EQ((*proc)->Wait(), 137u);
}

TEST(Kill, AGonePidTouchesNothing) {
  Result<std::unique_ptr<Proc>> bystander = Start("/", "sh", {"-c", "echo ready; sleep 300"});
  ASSERT_TRUE(bystander.ok()) << bystander.error().text();
  readUntil(**bystander, "ready");
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Reaped before the kill, since a zombie still has its /proc entry and Kill would find it.
  waitpid(gone, nullptr, 0);

  Kill(gone);
  EXPECT_TRUE(alive(static_cast<int>((*bystander)->Pid())));
  Kill((*bystander)->Pid());
  readAll(**bystander);
  EXPECT_EQ((*bystander)->Wait(), 137u);
}

// The user's systemd manager as far as a scope goes: StartTransientUnit makes a cgroup of the unit's
// name under root and moves the given pids into it. Served on a private session bus, from a thread of
// its own.
class FakeManager {
 public:
  FakeManager(const std::string& address, std::string root) : root_(std::move(root)) {
    std::promise<bool> started;
    auto isReady = started.get_future();
    // Started in the body, not in the initializer list: thread_ is declared before stop_, mu_ and
    // units_, which the thread uses.
    thread_ = std::thread([this, address, &started] {
      sd_bus* bus = nullptr;
      bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, address.c_str()) >= 0 &&
                sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0 &&
                sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                         vtable, this) >= 0 &&
                sd_bus_request_name(bus, "org.freedesktop.systemd1", 0) >= 0;
      // Set on failure too, or the constructor would wait forever.
      started.set_value(ok);
      while (ok && !stop_) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0) break;
        // Nothing was pending: wait at most 20000 microseconds (20 ms), so that stop_ is noticed
        // soon even on an idle bus.
        if (r == 0) sd_bus_wait(bus, 20000);
      }
      sd_bus_flush_close_unref(bus);
    });
    ready_ = isReady.get();
  }
  ~FakeManager() {
    stop_ = true;
    thread_.join();
  }
  bool ready() const { return ready_; }
  std::vector<std::string> units() {
    std::lock_guard<std::mutex> lock(mu_);
    return units_;
  }

 private:
  static int start(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<FakeManager*>(data);
    const char *name = nullptr, *mode = nullptr;
    std::vector<uint32_t> pids;
    if (sd_bus_message_read(m, "ss", &name, &mode) < 0 || sd_bus_message_enter_container(m, 'a', "(sv)") < 0) {
      return -EINVAL;
    }
    // Walks the unit's properties, of which only PIDs is used. Each container entered has to be
    // left again and each unread value skipped, or the next read would start at the wrong place.
    while (sd_bus_message_enter_container(m, 'r', "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(m, "s", &key);
      if (std::strcmp(key, "PIDs") == 0 && sd_bus_message_enter_container(m, 'v', "au") > 0) {
        sd_bus_message_enter_container(m, 'a', "u");
        uint32_t pid;
        while (sd_bus_message_read(m, "u", &pid) > 0) pids.push_back(pid);
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
      } else {
        sd_bus_message_skip(m, "v");
      }
      sd_bus_message_exit_container(m);
    }
    std::string dir = self->root_ + "/" + name;
    // mkdir fails for a name that already exists, so a second unit of the same name is refused.
    if (std::strcmp(mode, "fail") != 0 || ::mkdir(dir.c_str(), 0755) != 0) return -EINVAL;
    for (uint32_t pid : pids) kiln::testing::writeFile(dir + "/cgroup.procs", std::to_string(pid));
    {
      std::lock_guard<std::mutex> lock(self->mu_);
      self->units_.push_back(name);
    }
    return sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/1");
  }

  static constexpr sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("StartTransientUnit", "ssa(sv)a(sa(sv))", "o", start, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  std::string root_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool ready_ = false;
  std::mutex mu_;
  std::vector<std::string> units_;
};

// The unified cgroup hierarchy's mount point, when this process may make cgroups there (as root on a
// writable hierarchy), else "".
std::string writableCgroupRoot() {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    size_t dash = line.find(" - cgroup2 ");
    if (dash == std::string::npos) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device, root, mountPoint;
    // From "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw" this takes root "/" and mount
    // point "/sys/fs/cgroup". Another root would mean that only a part of the hierarchy is mounted
    // there.
    fields >> id >> parent >> device >> root >> mountPoint;
    if (root == "/" && ::access(mountPoint.c_str(), W_OK) == 0) return mountPoint;
  }
  return "";
}

// Where the user's manager gives the setup a scope, the keeper runs in it, and ending the scope's
// cgroup (frozen, then killed) ends daemons that left every other link to the setup while the keeper
// goes on to reap them.
TEST(Kill, ASetupInAScopeEndsThroughItsCgroup) {
  std::string mount = writableCgroupRoot();
  if (mount.empty()) GTEST_SKIP() << "no writable cgroup2 hierarchy here";
  std::string root = mount + "/kiln-test-" + std::to_string(getpid());
  if (::mkdir(root.c_str(), 0755) != 0) GTEST_SKIP() << "cannot make a cgroup: " << std::strerror(errno);
  kiln::testing::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  {
    FakeManager manager(bus.address(), root);
    ASSERT_TRUE(manager.ready());
    TempDir tmp;
    // Each daemon gets its own session, a parent that ends at once and /dev/null for its streams,
    // so neither its session nor an open terminal leads back to the setup.
    Result<std::unique_ptr<Proc>> proc = Start(
        tmp.path(), "sh",
        {"-c", "i=0; while [ $i -lt 20 ]; do (setsid sh -c 'echo $$ >> daemons; exec sleep 300' </dev/null >/dev/null 2>&1 &);"
               " i=$((i + 1)); done; while [ \"$(wc -l < daemons)\" -lt 20 ]; do sleep 0.05; done; echo ready; sleep 300"});
    ASSERT_TRUE(proc.ok()) << proc.error().text();
    readUntil(**proc, "ready");
    auto keeper = static_cast<pid_t>((*proc)->Pid());
    ASSERT_EQ(manager.units().size(), 1u);
    std::string scope = detail::scopeOf(keeper);
    EXPECT_EQ(scope, root + "/" + manager.units()[0]);
    // rfind at position 0 tests for a prefix: for keeper 4711 the name has to start with
    // "kiln-setup-4711-".
    EXPECT_EQ(manager.units()[0].rfind("kiln-setup-" + std::to_string(keeper) + "-", 0), 0u);
    std::vector<int> daemons;
    {
      std::ifstream in(tmp / "daemons");
      for (int pid; in >> pid;) daemons.push_back(pid);
    }
    ASSERT_EQ(daemons.size(), 20u);
    for (int pid : daemons) {
      // The added newline lets the first line match as a whole line too. With the mount at
      // /sys/fs/cgroup, a scope /sys/fs/cgroup/x/y is looked for as "0::/x/y".
      std::string cgroups = "\n" + kiln::testing::readFile("/proc/" + std::to_string(pid) + "/cgroup");
      EXPECT_NE(cgroups.find("\n0::" + scope.substr(mount.size()) + "\n"), std::string::npos) << cgroups;
    }

    // Called directly, because Kill would go on to search /proc and kill the tree from there,
    // which would hide what the cgroup missed.
    detail::killCgroup(scope, keeper);
    for (int pid : daemons) EXPECT_FALSE(alive(pid)) << pid;
    // The keeper reaped them all and, its tree empty, ended too.
    EXPECT_TRUE(eventually([&] { return kiln::testing::readFile(scope + "/cgroup.procs").empty(); }));
    readAll(**proc);
    EXPECT_EQ((*proc)->Wait(), 137u);
    for (int pid : daemons) {
      if (alive(pid)) kill(pid, SIGKILL);
    }
    ::rmdir(scope.c_str());
  }
  // A cgroup can be removed only without processes and child cgroups, so success also shows that
  // the scope is gone.
  EXPECT_EQ(::rmdir(root.c_str()), 0) << std::strerror(errno);
}

}  // namespace
}  // namespace kiln::term

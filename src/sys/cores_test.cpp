/*
 * Checks the quota parsers on literal texts, then the walk through the control groups on a map
 * that stands in for the file system, and last the affinity count on a real thread. Only that last
 * test depends on the machine it runs on.
 */
#include "sys/cores.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace kiln::sys {
namespace {

// 150000 over 100000 is 1.5 cores and rounds up to 2. A lone 200000 is divided by the default
// period of 100000, and a period of 0 gives no limit instead of a division by zero.
TEST(Cores, QuotaTexts) {
  struct Case {
    const char* text;
    std::optional<unsigned> cores;
  } cases[] = {
      {"max 100000\n", std::nullopt}, {"100000 100000\n", 1u}, {"150000 100000", 2u},
      {"50000 100000", 1u},           {"400000 100000\n", 4u}, {"200000", 2u},
      {"", std::nullopt},             {"lots 100000", std::nullopt}, {"100000 0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cpuMaxCores(c.text), c.cores) << c.text;
  EXPECT_EQ(cfsQuotaCores("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(cfsQuotaCores("250000\n", "100000\n"), 3u);
  EXPECT_EQ(cfsQuotaCores("x", "100000"), std::nullopt);
}

TEST(Cores, CgroupPaths) {
  const char* v2 = "0::/user.slice/user-1000.slice/session-2.scope\n";
  EXPECT_EQ(cgroupPath(v2), "/user.slice/user-1000.slice/session-2.scope");
  // A v2 line has an empty controller list, so asking for a controller by name finds nothing in
  // it.
  EXPECT_EQ(cgroupPath(v2, "cpu"), std::nullopt);
  const char* v1 = "12:pids:/a\n4:cpu,cpuacct:/docker/abc\n3:cpuset:/docker/abc\n1:name=systemd:/x\n";
  EXPECT_EQ(cgroupPath(v1), std::nullopt);
  EXPECT_EQ(cgroupPath(v1, "cpu"), "/docker/abc");
  // The list is split at its commas and compared by whole names, so the second name is found too.
  EXPECT_EQ(cgroupPath(v1, "cpuacct"), "/docker/abc");
  EXPECT_EQ(cgroupPath("", "cpu"), std::nullopt);
}

// The lowest limit on the way from the process's group to the root counts; a missing file sets none.
TEST(Cores, QuotaOfTheGroups) {
  using Files = std::map<std::string, std::string>;
  auto quotaOf = [](const Files& files) {
    return quotaCores([&](const std::string& path) -> std::optional<std::string> {
      auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    });
  };
  EXPECT_EQ(quotaOf({}), std::nullopt);
  EXPECT_EQ(quotaOf({{"/proc/self/cgroup", "0::/a/b\n"}, {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}}),
            std::nullopt);
  // The inner group sets no limit, so its parent's 300000 / 100000 = 3 applies.
  EXPECT_EQ(quotaOf({{"/proc/self/cgroup", "0::/a/b\n"},
                     {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
                     {"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}}),
            3u);
  EXPECT_EQ(quotaOf({{"/proc/self/cgroup", "0::/a/b\n"},
                     {"/sys/fs/cgroup/a/b/cpu.max", "200000 100000\n"},
                     {"/sys/fs/cgroup/a/cpu.max", "600000 100000\n"}}),
            2u);
  // A container sees its own group as the root.
  EXPECT_EQ(quotaOf({{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "100000 100000\n"}}), 1u);
  EXPECT_EQ(quotaOf({{"/proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n"},
                     {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "200000\n"},
                     {"/sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}}),
            2u);
  // Neither mount has files for the group itself, so the search ends at the root of the second
  // one, where -1 means no limit.
  EXPECT_EQ(quotaOf({{"/proc/self/cgroup", "4:cpu:/docker/abc\n"},
                     {"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
                     {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}}),
            std::nullopt);
}

// A thread pinned to one core (as taskset -c 0 pins a process) counts one core.
TEST(Cores, PinnedToOneCore) {
  unsigned pinned = 0;
  // Affinity belongs to a thread, so pinning a separate one leaves the test's own thread as it
  // was; usableCores has to run inside it to see the mask.
  std::thread t([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    // A failed assertion only leaves the lambda; pinned then stays 0 and the check after the join
    // fails as well.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    pinned = usableCores();
  });
  t.join();
  EXPECT_EQ(pinned, 1u);
  EXPECT_GE(usableCores(), 1u);
}

}  // namespace
}  // namespace kiln::sys

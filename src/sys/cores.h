// How many cores the process may run on: fewer than the machine has when the process is pinned to some
// of them (its affinity) or, on Linux, when its control group holds it to a CPU quota.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kiln::sys {

// The cores this process may run on: at least 1. On Linux the cores of the calling thread's affinity
// mask (which a thread inherits from the process), lowered to a CPU quota where the process's control
// group or one above it sets one; on Windows the cores of the process's affinity mask.
unsigned usableCores();

// The parts of usableCores that read text, apart from the system, so that tests can give them.

// The cores a cgroup v2 "cpu.max" text allows ("max 100000": no limit, nullopt; "150000 100000": 2,
// a part of a core counting as one). nullopt for a text it cannot read.
std::optional<unsigned> cpuMaxCores(std::string_view cpuMax);

// The cores a cgroup v1 cpu.cfs_quota_us and cpu.cfs_period_us allow; nullopt for no limit (-1) or a
// text it cannot read.
std::optional<unsigned> cfsQuotaCores(std::string_view quota, std::string_view period);

// From the text of /proc/self/cgroup: the process's cgroup v2 path ("0::/user.slice/x.scope"), or with
// controller given, the path of the v1 hierarchy that lists that controller ("4:cpu,cpuacct:/x").
// nullopt when there is none.
std::optional<std::string> cgroupPath(std::string_view procSelfCgroup, std::string_view controller = "");

// The cores the quota of the control groups allows, read through readFile (a path to its text, nullopt
// when it cannot be read): cgroup v2's cpu.max of the process's group and every group above it under
// /sys/fs/cgroup, else cgroup v1's cfs quota of its cpu group (under /sys/fs/cgroup/cpu,cpuacct or
// /sys/fs/cgroup/cpu, also at that hierarchy's root as a container sees it). nullopt: no quota.
std::optional<unsigned> quotaCores(const std::function<std::optional<std::string>(const std::string&)>& readFile);

}  // namespace kiln::sys

// A setup's keeper in a systemd scope of its own, and ending a scope's processes through its cgroup.
// The scope's cgroup holds every process the setup starts, whatever it does with its session or
// parents; freezing the cgroup stops them all at once, so that a kill cannot be outrun by forking.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sys/bus_posix.h"
#include "term/child_posix.h"

namespace kiln::term::detail {

namespace {

using Clock = std::chrono::steady_clock;

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeText(const std::string& path, const char* text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::write(fd, text, std::char_traits<char>::length(text));
  ::close(fd);
  return n > 0;
}

// Where the unified (version 2) cgroup hierarchy is mounted, from this process's mount table.
std::string unifiedMount() {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    // "id parent major:minor root mountpoint options [optional...] - fstype source superoptions"
    size_t dash = line.find(" - ");
    if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
    std::istringstream fields(line.substr(0, dash));
    std::string id, parent, device, root, mountPoint;
    if (fields >> id >> parent >> device >> root >> mountPoint) return mountPoint;
  }
  return "";
}

// pid's cgroup in the unified hierarchy ("/user.slice/..."), or "".
std::string cgroupPath(pid_t pid) {
  std::istringstream lines(readText("/proc/" + std::to_string(pid) + "/cgroup"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return "";
}

std::string scopePrefix(pid_t pid) {
  return "kiln-setup-" + std::to_string(pid) + "-";
}

std::vector<pid_t> procsOf(const std::string& dir) {
  std::vector<pid_t> pids;
  std::istringstream in(readText(dir + "/cgroup.procs"));
  long pid;
  while (in >> pid) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

bool frozen(const std::string& dir) {
  return readText(dir + "/cgroup.events").find("frozen 1") != std::string::npos;
}

template <class Done>
bool pollUntil(Clock::duration limit, Done done) {
  Clock::time_point end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

bool placeInScope(pid_t pid) {
  Result<sys::Bus> bus = sys::openSessionBus(2);
  if (!bus.ok()) return false;
  std::string unit = scopePrefix(pid) + std::to_string(Clock::now().time_since_epoch().count()) + ".scope";
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus->get(), &raw, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                     "org.freedesktop.systemd1.Manager", "StartTransientUnit") < 0) {
    return false;
  }
  sys::Message call(raw);
  auto u32 = static_cast<uint32_t>(pid);
  if (sd_bus_message_append(call.get(), "ss", unit.c_str(), "fail") < 0 ||
      sd_bus_message_append(call.get(), "a(sv)", 3, "PIDs", "au", 1, u32, "Description", "s", "kiln setup",
                            "CollectMode", "s", "inactive-or-failed") < 0 ||
      sd_bus_message_append(call.get(), "a(sa(sv))", 0) < 0) {
    return false;
  }
  sd_bus_error err = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call(bus->get(), call.get(), 0, &err, &reply);
  sd_bus_error_free(&err);
  sys::Message owned(reply);
  if (r < 0) return false;
  // The manager moves the process when the scope's start job runs, just after the reply.
  return pollUntil(std::chrono::seconds(2), [&] { return !scopeOf(pid).empty(); });
}

std::string scopeOf(pid_t pid) {
  std::string path = cgroupPath(pid);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  std::string leaf = path.substr(slash + 1);
  const std::string suffix = ".scope";
  if (leaf.rfind(scopePrefix(pid), 0) != 0 || leaf.size() < suffix.size() ||
      leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return "";
  }
  std::string mount = unifiedMount();
  return mount.empty() ? "" : mount + path;
}

void killCgroup(const std::string& dir, pid_t spare) {
  bool freezes = writeText(dir + "/cgroup.freeze", "1");
  if (freezes) pollUntil(std::chrono::seconds(2), [&] { return frozen(dir); });
  // A frozen cgroup forks nothing; without the freezer, kill again until it is empty.
  auto others = [&] {
    std::vector<pid_t> left;
    for (pid_t p : procsOf(dir)) {
      if (p != spare) left.push_back(p);
    }
    return left;
  };
  Clock::time_point end = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::vector<pid_t> left = others();
    if (left.empty() || Clock::now() >= end) break;
    for (pid_t p : left) ::kill(p, SIGKILL);
    if (freezes) writeText(dir + "/cgroup.freeze", "0");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (freezes) writeText(dir + "/cgroup.freeze", "0");
}

}  // namespace kiln::term::detail

// Reading the CPU quota that Linux control groups set; the texts are parsed here apart from the files
// so that tests can give their own.
#include "sys/cores.h"

#include <charconv>
#include <cstdint>

namespace kiln::sys {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

std::optional<int64_t> number(std::string_view s) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// quota over period, rounded up: a part of a core is one more thread's worth of work.
std::optional<unsigned> coresOf(int64_t quota, int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  int64_t cores = (quota + period - 1) / period;
  return unsigned(cores > 1024 ? 1024 : cores);
}

}  // namespace

std::optional<unsigned> cpuMaxCores(std::string_view cpuMax) {
  cpuMax = trimmed(cpuMax);
  size_t space = cpuMax.find(' ');
  std::string_view quota = cpuMax.substr(0, space);
  if (quota == "max") return std::nullopt;
  std::optional<int64_t> q = number(quota);
  // The period may be left out: the kernel's default is 100000 microseconds.
  std::optional<int64_t> p = space == std::string_view::npos ? 100000 : number(trimmed(cpuMax.substr(space + 1)));
  if (!q || !p) return std::nullopt;
  return coresOf(*q, *p);
}

std::optional<unsigned> cfsQuotaCores(std::string_view quota, std::string_view period) {
  std::optional<int64_t> q = number(trimmed(quota)), p = number(trimmed(period));
  if (!q || !p) return std::nullopt;
  return coresOf(*q, *p);
}

std::optional<std::string> cgroupPath(std::string_view text, std::string_view controller) {
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    size_t first = line.find(':');
    size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view id = line.substr(0, first), list = line.substr(first + 1, second - first - 1);
    std::string_view path = trimmed(line.substr(second + 1));
    if (path.empty() || path.front() != '/') continue;
    if (controller.empty()) {
      if (id == "0" && list.empty()) return std::string(path);
      continue;
    }
    while (!list.empty()) {
      size_t comma = list.find(',');
      if (list.substr(0, comma) == controller) return std::string(path);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }
  return std::nullopt;
}

std::optional<unsigned> quotaCores(const std::function<std::optional<std::string>(const std::string&)>& readFile) {
  std::optional<std::string> self = readFile("/proc/self/cgroup");
  if (!self) return std::nullopt;
  auto lower = [](std::optional<unsigned> a, std::optional<unsigned> b) {
    if (!a) return b;
    if (!b) return a;
    return *a < *b ? a : b;
  };
  std::optional<unsigned> limit;
  // cgroup v2: the group's own limit and every one above it (a container may see its group as the root).
  if (std::optional<std::string> path = cgroupPath(*self)) {
    std::string p = *path;
    for (;;) {
      std::string dir = "/sys/fs/cgroup" + (p == "/" ? std::string() : p);
      if (std::optional<std::string> max = readFile(dir + "/cpu.max")) limit = lower(limit, cpuMaxCores(*max));
      if (p == "/") break;
      size_t slash = p.rfind('/');
      p = slash == 0 ? "/" : p.substr(0, slash);
    }
    return limit;
  }
  // cgroup v1: the cpu hierarchy's group, where it is mounted as most systems do.
  std::optional<std::string> path = cgroupPath(*self, "cpu");
  if (!path) return std::nullopt;
  for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
    for (const std::string& dir : {std::string(mount) + (*path == "/" ? "" : *path), std::string(mount)}) {
      std::optional<std::string> quota = readFile(dir + "/cpu.cfs_quota_us");
      std::optional<std::string> period = readFile(dir + "/cpu.cfs_period_us");
      if (quota && period) return cfsQuotaCores(*quota, *period);
    }
  }
  return std::nullopt;
}

}  // namespace kiln::sys

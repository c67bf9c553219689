// Killing a process tree. The tree is found through the parent links in /proc, together with every
// process in the root's process group or session and every process that holds the root's terminal open,
// so that children which called setsid or whose parent already ended are reached too. Each one found is
// stopped first so that it cannot fork away while the search goes on; then all of them get SIGKILL,
// which cannot be ignored. A setup's keeper (a child subreaper of this process) holds the setup's whole
// tree however it forks: its tree is frozen and killed until nothing is left, through the cgroup first
// when the keeper has a scope of its own.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "term/child_posix.h"
#include "term/term.h"

namespace kiln::term {

namespace {

using Clock = std::chrono::steady_clock;

struct ProcStat {
  pid_t pid = 0, ppid = 0, pgrp = 0, session = 0;
  std::string comm;
  dev_t tty = 0;  // the controlling terminal, 0 for none
  char state = '?';
};

std::optional<ProcStat> readStat(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return std::nullopt;
  buf[n] = '\0';
  // "pid (comm) state ppid pgrp session ...": comm may hold spaces and parentheses, so parse after the
  // last ')'.
  std::string text(buf, static_cast<size_t>(n));
  size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcStat st;
  st.pid = pid;
  st.comm = text.substr(open + 1, close - open - 1);
  int ppid = 0, pgrp = 0, session = 0;
  unsigned tty = 0;
  char state = '?';
  if (std::sscanf(text.c_str() + close + 1, " %c %d %d %d %u", &state, &ppid, &pgrp, &session, &tty) != 5) {
    return std::nullopt;
  }
  // The kernel's encoding: minor in bits 0-7 and 20-31, major in bits 8-19.
  if (tty != 0) st.tty = makedev((tty >> 8) & 0xfff, (tty & 0xff) | ((tty >> 12) & 0xfff00));
  st.state = state;
  st.ppid = ppid;
  st.pgrp = pgrp;
  st.session = session;
  return st;
}

std::vector<ProcStat> allProcesses() {
  std::vector<ProcStat> all;
  DIR* dir = ::opendir("/proc");
  if (!dir) return all;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*e->d_name == '\0' || *end != '\0' || pid <= 0) continue;
    if (auto st = readStat(static_cast<pid_t>(pid))) all.push_back(*st);
  }
  ::closedir(dir);
  return all;
}

// Ended, as far as a killer can tell: no such process, or a zombie that only waits to be reaped by its
// parent.
bool ended(const std::optional<ProcStat>& st) {
  return !st || st->state == 'Z' || st->state == 'X';
}

bool stoppedOrEnded(pid_t pid) {
  auto st = readStat(pid);
  return ended(st) || st->state == 'T' || st->state == 't';
}

// Polls until every pid satisfies done (true), or the deadline passes (false).
template <class Done>
bool waitAll(const std::vector<pid_t>& pids, Clock::time_point deadline, Done done) {
  for (;;) {
    bool all = true;
    for (pid_t p : pids) {
      if (!done(p)) {
        all = false;
        break;
      }
    }
    if (all) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Whether pid has the terminal device open (any of its descriptors leads to it).
bool holds(pid_t pid, dev_t terminal) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (::stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == terminal) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The processes of the snapshot that belong to the tree and are not in found yet.
std::vector<pid_t> newMembers(const std::vector<ProcStat>& snapshot, pid_t root, dev_t terminal,
                              const std::set<pid_t>& found) {
  std::multimap<pid_t, pid_t> children;
  std::vector<pid_t> fresh, queue;
  pid_t self = ::getpid();
  for (const ProcStat& st : snapshot) {
    children.emplace(st.ppid, st.pid);
    if (st.pid == self || found.count(st.pid)) continue;
    if (st.pgrp == root || st.session == root ||
        (terminal != 0 && (st.tty == terminal || (!ended(st) && holds(st.pid, terminal))))) {
      queue.push_back(st.pid);
    }
  }
  std::set<pid_t> seen(found.begin(), found.end());
  for (pid_t p : queue) seen.insert(p);
  for (pid_t p : found) queue.push_back(p);
  while (!queue.empty()) {
    pid_t p = queue.back();
    queue.pop_back();
    if (!found.count(p)) fresh.push_back(p);
    auto [from, to] = children.equal_range(p);
    for (auto it = from; it != to; ++it) {
      if (it->second != self && seen.insert(it->second).second) queue.push_back(it->second);
    }
  }
  return fresh;
}

bool isKeeper(const ProcStat& st) {
  return st.ppid == ::getpid() && st.comm == detail::keeperName;
}

// Stops root's tree (root itself too unless spareRoot) until no new member appears, then kills it.
void freezeAndKill(pid_t root, dev_t terminal, bool spareRoot) {
  std::set<pid_t> found = {root};
  if (!spareRoot) {
    ::kill(root, SIGSTOP);
    waitAll({root}, Clock::now() + std::chrono::seconds(1), stoppedOrEnded);
  }
  const Clock::time_point searchEnd = Clock::now() + std::chrono::seconds(3);
  for (;;) {
    std::vector<pid_t> fresh = newMembers(allProcesses(), root, terminal, found);
    if (fresh.empty()) break;
    for (pid_t p : fresh) {
      ::kill(p, SIGSTOP);
      found.insert(p);
    }
    // Once stopped, a process that was in the middle of a fork has finished it, so the next snapshot
    // shows the new child.
    waitAll(fresh, searchEnd, stoppedOrEnded);
    if (Clock::now() >= searchEnd) break;
  }

  if (spareRoot) {
    found.erase(root);
  } else {
    ::kill(-root, SIGKILL);
  }
  for (pid_t p : found) ::kill(p, SIGKILL);
  std::vector<pid_t> all(found.begin(), found.end());
  waitAll(all, Clock::now() + std::chrono::seconds(5), [](pid_t p) { return ended(readStat(p)); });
}

}  // namespace

void Kill(int64_t pid64) {
  // 0 and negative values would signal whole process groups, this one included.
  if (pid64 <= 0 || pid64 > INT_MAX) return;
  const auto root = static_cast<pid_t>(pid64);
  std::optional<ProcStat> st = readStat(root);
  if (!st) return;
  if (isKeeper(*st)) {
    detail::killKept(root);
    return;
  }
  // The terminal is the tree's own only when the root leads the session it controls (the setup under
  // its pseudo terminal); a process that merely shares the user's terminal must not take it along.
  detail::killTree(root, st->session == root ? st->tty : 0);
}

namespace detail {

void killTree(pid_t root, dev_t terminal) {
  if (!readStat(root)) return;
  freezeAndKill(root, terminal, false);
}

void killKept(pid_t keeper) {
  if (std::string scope = scopeOf(keeper); !scope.empty()) killCgroup(scope, keeper);
  // No process leaves a subreaper's tree, and the keeper exits once its tree is empty: the tree is
  // killed again until it has, which ends also what a search missed (a snapshot of /proc is not taken
  // at one instant) and what a member that was not stopped yet, or was continued by another, started.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  auto keeperEnded = [](pid_t p) { return ended(readStat(p)); };
  do {
    freezeAndKill(keeper, 0, true);
  } while (!waitAll({keeper}, Clock::now() + std::chrono::milliseconds(200), keeperEnded) && Clock::now() < end);
}

}  // namespace detail

}  // namespace kiln::term

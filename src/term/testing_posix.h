// Helpers for the term tests: reading a run to its end and looking at this process's children.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "term/term.h"

namespace kiln::term::testing {

// Everything the terminal printed, up to the end of output.
inline std::string readAll(Proc& proc) {
  std::string out;
  char buf[4096];
  for (;;) {
    Result<size_t> n = proc.Read(buf, sizeof buf);
    if (!n.ok()) ADD_FAILURE() << n.error().text();
    if (!n.ok() || *n == 0) return out;
    out.append(buf, *n);
  }
}

// Reads until the output holds marker (or ends); gives what was read.
inline std::string readUntil(Proc& proc, const std::string& marker) {
  std::string out;
  char buf[4096];
  while (out.find(marker) == std::string::npos) {
    Result<size_t> n = proc.Read(buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

inline int openFds() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* e = readdir(dir)) count += e->d_name[0] != '.';
  closedir(dir);
  return count - 1;  // the descriptor of the listing itself
}

// "pid (comm) S ppid ...": the state letter and the parent, or state 0 when the process is gone.
inline std::pair<char, int> stateOf(int pid) {
  // Plain reads: the process may vanish while its file is read.
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {0, 0};
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
  size_t end = text.rfind(')');
  if (end == std::string::npos) return {0, 0};
  char state = 0;
  int ppid = 0;
  std::sscanf(text.c_str() + end + 1, " %c %d", &state, &ppid);
  return {state, ppid};
}

// Alive: exists and is not a zombie.
inline bool alive(int pid) {
  char state = stateOf(pid).first;
  return state != 0 && state != 'Z' && state != 'X';
}

inline std::vector<int> zombieChildren() {
  std::vector<int> zombies;
  DIR* dir = opendir("/proc");
  while (dirent* e = readdir(dir)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    auto [state, ppid] = stateOf(pid);
    if (ppid == getpid() && state == 'Z') zombies.push_back(pid);
  }
  closedir(dir);
  return zombies;
}

// This process's living children whose command line holds word.
inline std::vector<int> childrenNamed(const std::string& word) {
  std::vector<int> found;
  DIR* dir = opendir("/proc");
  while (dirent* e = readdir(dir)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0 || stateOf(pid).second != getpid() || !alive(pid)) continue;
    std::ifstream in("/proc/" + std::string(e->d_name) + "/cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(word) != std::string::npos) found.push_back(pid);
  }
  closedir(dir);
  return found;
}

// Polls (for at most a few seconds) until done() holds; gives its last value.
template <class Done>
bool eventually(Done done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Changes the working folder for the object's lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) old_ = buf;
    if (chdir(dir.c_str()) != 0) std::perror("chdir");
  }
  ~ScopedCwd() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::perror("chdir");
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

// The pid written into a file by a child, once it is there.
inline int pidFrom(const std::string& path) {
  int pid = 0;
  eventually([&] {
    std::ifstream in(path);
    return static_cast<bool>(in >> pid);
  });
  return pid;
}

}  // namespace kiln::term::testing

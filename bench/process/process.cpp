/*
 * Starts child processes, measures them and ends them, using POSIX calls and the /proc file
 * system. Both the timed and the background start go through one spawn helper; the timed one then
 * waits and takes the kernel's resource counts, while a background child is left for its caller to
 * sample by pid and to kill or reap. The sampling functions read /proc afresh at each call and
 * keep no state. Most failures come back as a value such as -1, 0 or an empty string, so callers
 * have to check.
 */
#include "bench/process/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace kiln::bench {
namespace {

// Later entries win but keep the place of the first one with the same key, so an extra HOME=/x
// replaces the inherited HOME and the child sees a single value.
std::vector<std::string> mergedEnv(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  auto put = [&](const std::string& kv) {
    std::string key = kv.substr(0, kv.find('='));
    if (!vars.count(key)) order.push_back(key);
    vars[key] = kv;
  };
  for (char** e = environ; *e; e++) put(*e);
  for (const std::string& kv : extra) put(kv);
  std::vector<std::string> out;
  for (const std::string& key : order) out.push_back(vars[key]);
  return out;
}

// Starts c with stdin from /dev/null, stdout to c.out, stderr to errPath, in a process group of its own.
// posix_spawn shares this process's memory until exec instead of copying its page tables, so a large
// driver does not slow the start of what it times.
pid_t spawn(const Command& c, const std::string& errPath) {
  // The pointer arrays below point into env and c.argv, so both have to live until posix_spawnp
  // returns.
  std::vector<std::string> env = mergedEnv(c.env);
  std::vector<char*> argv, envp;
  for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, c.out.empty() ? "/dev/null" : c.out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.empty() ? "/dev/null" : errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added. The output files are opened before this change
  // of folder, so relative paths for them count from the caller's folder.
  if (!c.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, c.dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, and pid is not to be relied on after a failure,
  // so it is set back to -1.
  if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

// Follows the shell's convention: a child killed by SIGKILL, signal 9, gives 137.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Gives at most cap bytes, and an empty string for a file that cannot be opened, as when a process
// ends between being listed and being read.
std::string readSome(const std::string& path, size_t cap) {
  std::ifstream in(path, std::ios::binary);
  std::string s(cap, '\0');
  in.read(s.data(), std::streamsize(cap));
  s.resize(size_t(in.gcount()));
  return s;
}

// Every pid whose parent is ppid.
std::vector<pid_t> childrenOf(pid_t ppid) {
  std::vector<pid_t> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    // atoi gives 0 for names that are not numbers, which skips the other entries of /proc.
    pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::string stat = readSome("/proc/" + std::to_string(pid) + "/stat", 512);
    // The program name stands in parentheses and may itself contain spaces or a ")", so the fields
    // are counted from the last one. After it come the state and the parent's pid.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ppid) out.push_back(pid);
  }
  ::closedir(d);
  return out;
}

}  // namespace

std::string Command::text() const {
  std::string s;
  for (const std::string& e : env) s += e + " ";
  for (size_t i = 0; i < argv.size(); i++) {
    if (i) s += ' ';
    bool plain = !argv[i].empty() && argv[i].find_first_of(" \t'\"$;&|<>()*?\\") == std::string::npos;
    if (plain) {
      s += argv[i];
      continue;
    }
    s += '\'';
    // A quote cannot be escaped inside single quotes, so it closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    for (char ch : argv[i]) s += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    s += '\'';
  }
  if (!out.empty()) s += " > " + out;
  return s;
}

int64_t monotonicNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

Timing timed(const Command& c) {
  Timing t;
  std::error_code ec;
  std::string errPath = (std::filesystem::temp_directory_path(ec) / "kiln-bench-err-XXXXXX").string();
  int fd = ::mkstemp(errPath.data());
  if (fd >= 0) ::close(fd);
  // The clock starts after the error file is made, so that this preparation is not charged to the
  // program.
  t.startNs = monotonicNs();
  pid_t pid = spawn(c, errPath);
  if (pid < 0) {
    t.err = "cannot start " + c.argv[0];
    return t;
  }
  int status = 0;
  struct rusage ru {};
  // wait4 gives the usage for this child and the descendants it waited for, not for earlier
  // children of the driver. A signal may interrupt the wait, which then has to be repeated.
  while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  t.seconds = double(monotonicNs() - t.startNs) / 1e9;
  t.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                 double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  t.maxRssKiB = ru.ru_maxrss;
  t.exitCode = exitCodeOf(status);
  t.err = readSome(errPath, 4096);
  ::unlink(errPath.c_str());
  return t;
}

pid_t startBackground(const Command& c, const std::string& errPath) {
  return spawn(c, errPath);
}

void killTree(pid_t pid) {
  if (pid <= 0) return;  // never a process group or every process
  // Stop first so that nothing forks while the tree is walked.
  ::kill(pid, SIGSTOP);
  std::vector<pid_t> all{pid};
  // Goes by index because the list grows during the walk: children found here are visited later
  // for their own children, until a pass adds none.
  for (size_t i = 0; i < all.size(); i++) {
    for (pid_t child : childrenOf(all[i])) {
      ::kill(child, SIGSTOP);
      all.push_back(child);
    }
  }
  for (pid_t p : all) ::kill(p, SIGKILL);
  int status;
  // Only pid itself is this process's child and can be waited for here; without the wait it would
  // stay a zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// A result other than -1 has to be kept by the caller: the pid is gone once reaped, and asking
// again gives -1.
int reapIfDone(pid_t pid) {
  if (pid <= 0) return 127;
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  return r == pid ? exitCodeOf(status) : -1;
}

double cpuSecondsOf(pid_t pid) {
  std::string stat = readSome("/proc/" + std::to_string(pid) + "/stat", 1024);
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && rest >> field; i++) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  // The kernel counts in clock ticks here. At 100 ticks per second, utime 250 and stime 50 make
  // 3.0 s, and nothing finer than 10 ms can be seen; runNsOf has the finer counter.
  return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

int64_t runNsOf(pid_t pid) {
  int64_t sum = 0;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
    std::string line = readSome(t.path().string() + "/schedstat", 256);
    sum += std::atoll(line.c_str());  // the first field: nanoseconds on a processor
  }
  return sum;
}

long peakRssKiBOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The number starts after the six characters of "VmHWM:"; atol skips the blanks and stops
    // before the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

std::string capture(const std::string& shellLine) {
  std::string out;
  if (std::FILE* p = ::popen(shellLine.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A non-zero exit status throws away the output already read, so a caller cannot mistake part
    // of it for a result.
    if (::pclose(p) != 0) return "";
  }
  return out;
}

void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void syncDisks() {
  ::sync();
}

bool dropCaches() {
  ::sync();
  // The sync comes first because the kernel drops only clean pages. Opening this file for writing
  // normally needs root.
  int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, "3\n", 2) == 2;
  ::close(fd);
  return ok;
}

}  // namespace kiln::bench

#include "term/child_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "term/term.h"

extern char** environ;

namespace kiln::term::detail {

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

std::string envKey(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

std::vector<std::string> mergedEnv(const std::vector<std::string>& extra) {
  // The last extra entry of a key wins, and it replaces this process's value.
  std::set<std::string> keys;
  std::vector<std::string> tail;
  for (auto it = extra.rbegin(); it != extra.rend(); ++it) {
    if (keys.insert(envKey(*it)).second) tail.insert(tail.begin(), *it);
  }
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    if (!keys.count(envKey(entry))) env.push_back(std::move(entry));
  }
  env.insert(env.end(), tail.begin(), tail.end());
  return env;
}

// What the child reports through the status pipe when it fails before exec.
enum Stage : int { stageSetsid, stageTerminal, stageStdio, stageChdir, stageExec, stageFork };
struct ChildFailure {
  int stage;
  int err;
};

[[noreturn]] void childFail(int statusFd, Stage stage) {
  ChildFailure failure{stage, errno};
  ssize_t n;
  do {
    n = ::write(statusFd, &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  _exit(127);
}

// Moves a descriptor that sits on 0, 1 or 2 out of the way, so that placing one stream cannot overwrite
// the source of another.
int lift(int fd, int statusFd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) childFail(statusFd, stageStdio);
  return moved;
}

void place(int fd, int target, int statusFd) {
  if (fd < 0) return;
  if (::dup2(fd, target) < 0) childFail(statusFd, stageStdio);
}

[[noreturn]] void runChild(const ExecPlan& plan, const ChildSetup& setup, char* const* argv,
                           char* const* envp, int statusFd, pid_t parent) {
  // A parent killed hard must not leave this running; one that ended before the call is seen here.
  if (setup.endsWithParent && (::prctl(PR_SET_PDEATHSIG, SIGKILL) < 0 || ::getppid() != parent)) _exit(127);
  // Signal dispositions a library set to "ignore" (SIGPIPE) and a blocked mask would survive exec.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);

  if (setup.newSession && ::setsid() < 0) childFail(statusFd, stageSetsid);
  if (setup.controllingTerminal >= 0 && ::ioctl(setup.controllingTerminal, TIOCSCTTY, 0) < 0) {
    childFail(statusFd, stageTerminal);
  }
  int in = lift(setup.in, statusFd), out = lift(setup.out, statusFd), err = lift(setup.err, statusFd);
  place(in, 0, statusFd);
  place(out, 1, statusFd);
  place(err, 2, statusFd);
  if (!plan.dir.empty() && ::chdir(plan.dir.c_str()) < 0) childFail(statusFd, stageChdir);
  ::execve(plan.path.c_str(), argv, envp);
  childFail(statusFd, stageExec);
}

Error failureError(const ChildFailure& f, const ExecPlan& plan) {
  switch (f.stage) {
    case stageSetsid:
      return Error::fromErrno("setsid", f.err);
    case stageTerminal:
      return Error::fromErrno("setting the controlling terminal", f.err);
    case stageStdio:
      return Error::fromErrno("dup2", f.err);
    case stageChdir:
      return Error::fromErrno("chdir " + plan.dir, f.err);
    case stageFork:
      return Error::fromErrno("fork", f.err);
    default:
      return Error::fromErrno("fork/exec " + plan.path, f.err);
  }
}

std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Reads exactly size bytes; false at an earlier end or an error.
bool readFull(int fd, void* out, size_t size) {
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void writeFull(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// Closes the descriptors first to last; one by one up to the descriptor limit where the kernel has no
// close_range (before Linux 5.9).
void closeRange(unsigned first, unsigned last) {
  if (::close_range(first, last, 0) == 0 || errno != ENOSYS) return;
  rlimit limit{};
  rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
  for (rlim_t fd = first; fd <= last && fd < end; fd++) ::close(static_cast<int>(fd));
}

// Closes every descriptor from 3 up but those in keep (async-signal-safe: no allocation).
void closeAllBut(int* keep, size_t count) {
  std::sort(keep, keep + count);
  unsigned from = 3;
  for (size_t i = 0; i < count; i++) {
    if (keep[i] < 3) continue;
    auto fd = static_cast<unsigned>(keep[i]);
    if (fd > from) closeRange(from, fd - 1);
    from = std::max(from, fd + 1);
  }
  closeRange(from, ~0u);
}

uint32_t statusCode(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return static_cast<uint32_t>(info.si_status);
  return 128u + static_cast<uint32_t>(info.si_status);
}

// The keeper, between fork and _exit: only async-signal-safe calls, as in the child before exec.
[[noreturn]] void runKeeper(const ExecPlan& plan, const ChildSetup& setup, char* const* argv, char* const* envp,
                            int statusFd, int reportFd, int goFd, pid_t parent) {
  if (setup.endsWithParent && (::prctl(PR_SET_PDEATHSIG, SIGKILL) < 0 || ::getppid() != parent)) _exit(127);
  // Nothing but what the child needs stays open here: a copy of this process's descriptors would keep
  // its pipes and the terminal's other side open.
  int keep[] = {statusFd, reportFd, goFd, setup.in, setup.out, setup.err, setup.controllingTerminal};
  closeAllBut(keep, sizeof keep / sizeof *keep);
  // No signal of the program's own (a Ctrl+C to its process group) ends the keeper early; a SIGCHLD
  // disposition of "ignore" would reap the children before the keeper could see the child's status.
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &dfl, nullptr);
  ::prctl(PR_SET_NAME, keeperName);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);

  // Wait until the program has placed this process (in a scope, where it can), so that the child
  // starts where the keeper is.
  char go = 0;
  if (!readFull(goFd, &go, 1)) _exit(127);
  ::close(goFd);

  pid_t self = ::getpid();
  pid_t child = ::fork();
  if (child < 0) childFail(statusFd, stageFork);
  if (child == 0) {
    ::close(reportFd);
    runChild(plan, setup, argv, envp, statusFd, self);
  }
  writeFull(reportFd, &child, sizeof child);
  ::close(statusFd);
  for (int fd : {setup.in, setup.out, setup.err, setup.controllingTerminal}) {
    if (fd > 2) ::close(fd);
  }
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED) < 0) {
      if (errno == EINTR) continue;
      _exit(0);  // no child left
    }
    if (info.si_pid == child) {
      uint32_t code = statusCode(info);
      writeFull(reportFd, &code, sizeof code);
    }
  }
}

}  // namespace

Result<ExecPlan> planExec(const std::string& name, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv, const std::string& dir) {
  std::string found = KILN_TRY_VALUE(lookPath(name, dir));
  ExecPlan plan;
  plan.path = found;
  if (plan.path.front() != '/') {
    // A relative result names a file under this process's folder, where the lookup found it.
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return Error::fromErrno("getcwd", errno);
    plan.path = std::string(cwd) + "/" + plan.path;
  }
  plan.argv.push_back(name);
  plan.argv.insert(plan.argv.end(), args.begin(), args.end());
  if (!extraEnv.empty()) {
    plan.ownEnv = true;
    plan.env = mergedEnv(extraEnv);
  }
  plan.dir = dir;
  return plan;
}

Result<pid_t> spawnChild(const ExecPlan& plan, const ChildSetup& setup) {
  int status[2];
  if (::pipe2(status, O_CLOEXEC) < 0) return Error::fromErrno("pipe", errno);
  Fd statusRead(status[0]), statusWrite(status[1]);

  std::vector<char*> argv = pointers(plan.argv);
  std::vector<char*> ownEnv;
  if (plan.ownEnv) ownEnv = pointers(plan.env);
  char* const* envp = plan.ownEnv ? ownEnv.data() : environ;

  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) return Error::fromErrno("fork", errno);
  if (pid == 0) runChild(plan, setup, argv.data(), envp, statusWrite.get(), parent);

  statusWrite.reset();
  ChildFailure failure{};
  ssize_t n;
  do {
    n = ::read(statusRead.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    reap(pid);
    return failureError(failure, plan);
  }
  // End of the pipe without a report: exec closed it.
  return pid;
}

Result<Kept> spawnKept(const ExecPlan& plan, const ChildSetup& setup) {
  int status[2], report[2], go[2];
  if (::pipe2(status, O_CLOEXEC) < 0) return Error::fromErrno("pipe", errno);
  Fd statusRead(status[0]), statusWrite(status[1]);
  if (::pipe2(report, O_CLOEXEC) < 0) return Error::fromErrno("pipe", errno);
  Fd reportRead(report[0]), reportWrite(report[1]);
  if (::pipe2(go, O_CLOEXEC) < 0) return Error::fromErrno("pipe", errno);
  Fd goRead(go[0]), goWrite(go[1]);

  std::vector<char*> argv = pointers(plan.argv);
  std::vector<char*> ownEnv;
  if (plan.ownEnv) ownEnv = pointers(plan.env);
  char* const* envp = plan.ownEnv ? ownEnv.data() : environ;

  pid_t parent = ::getpid();
  pid_t keeper = ::fork();
  if (keeper < 0) return Error::fromErrno("fork", errno);
  if (keeper == 0) {
    runKeeper(plan, setup, argv.data(), envp, statusWrite.get(), reportWrite.get(), goRead.get(), parent);
  }
  statusWrite.reset();
  reportWrite.reset();
  goRead.reset();

  placeInScope(keeper);
  writeQuietly(goWrite.get(), "g", 1);
  goWrite.reset();

  ChildFailure failure{};
  ssize_t n;
  do {
    n = ::read(statusRead.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  pid_t child = 0;
  bool started = readFull(reportRead.get(), &child, sizeof child);
  if (n == static_cast<ssize_t>(sizeof failure) || !started) {
    reap(keeper);  // the keeper has reaped the failed child and ended
    if (n == static_cast<ssize_t>(sizeof failure)) return failureError(failure, plan);
    return Error::msg("fork: the keeper ended before starting " + plan.path);
  }
  Kept kept;
  kept.keeper = keeper;
  kept.child = child;
  kept.status = std::move(reportRead);
  return kept;
}

bool writeQuietly(int fd, const void* data, size_t size) {
  sigset_t pipeSignal, old, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE);
  const auto* p = static_cast<const char*>(data);
  bool broken = false;
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken = n < 0 && errno == EPIPE;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  // The SIGPIPE this thread caused is taken before the mask is restored; one that was already
  // pending is left as it was.
  if (broken && !wasPending) {
    timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return size == 0;
}

uint32_t reap(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return 0;
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
  return 0;
}

}  // namespace kiln::term::detail

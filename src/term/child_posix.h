// Starting child processes with fork and exec, shared by the pseudo-terminal runner and plain commands.
// Everything the child needs is prepared before fork: the parent has other threads, so the child makes
// only async-signal-safe calls until exec.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sys/error.h"

namespace kiln::term::detail {

// An owned file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// What to run: the program found on PATH, its argument vector, its environment and working folder.
struct ExecPlan {
  std::string path;               // absolute, so that the child's working folder does not change it
  std::vector<std::string> argv;  // the name as given, then the arguments
  bool ownEnv = false;            // false: this process's environment as it is at fork
  std::vector<std::string> env;   // the whole environment when ownEnv
  std::string dir;                // working folder; empty keeps the current one
};

// Looks name up (lookPath(name, dir)) and fills the plan; extraEnv entries ("KEY=value") replace or extend this process's
// environment.
Result<ExecPlan> planExec(const std::string& name, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv, const std::string& dir);

// How the child's standard streams and session are set up before exec.
struct ChildSetup {
  int in = -1, out = -1, err = -1;  // descriptors for 0, 1, 2; -1 inherits this process's
  bool newSession = false;          // setsid
  int controllingTerminal = -1;     // a terminal to make the new session's controlling terminal
  bool endsWithParent = false;      // SIGKILL when the thread that started it ends (the process, hard)
};

// Forks and execs the plan. A failure in the child before or at exec comes back as the error here, with
// the child reaped; on success gives the child's pid, which the caller must reap.
Result<pid_t> spawnChild(const ExecPlan& plan, const ChildSetup& setup);

// A child started under a keeper: a process of this program's own (forked, never exec'd) that is a
// child subreaper and the child's parent. Whatever the child's processes do (fork twice, leave the
// session and the process group), an orphan among them is reparented to the keeper, never to init, so
// that the keeper's tree holds them all until it is killed. The keeper reaps them as they end and exits
// once it has no children left; where the user's systemd allows, it runs in a scope of its own.
struct Kept {
  pid_t keeper = 0;
  pid_t child = 0;
  Fd status;  // gives the child's exit status (a uint32_t, 128 + n for an end by signal n) once it ended
};

// The keeper's name in /proc/<pid>/stat: Kill tells a keeper by it and by its parent being this process.
inline constexpr const char* keeperName = "kiln-keeper";

// Forks a keeper that starts the plan as spawnChild does. Failures come back as spawnChild's do, with
// everything reaped; on success the caller must reap the keeper (after killKept, so that nothing is
// left).
Result<Kept> spawnKept(const ExecPlan& plan, const ChildSetup& setup);

// Ends every process in keeper's tree (the keeper itself goes on, reaps them and exits when the last
// is gone) and returns when they have ended: through the cgroup when the keeper has a scope of its own,
// then by freezing the tree (SIGSTOP to every member, again until no new one appears) and killing it,
// again until nothing is left.
void killKept(pid_t keeper);

// Asks the user's systemd manager (on the user bus) for a transient scope of pid's own, named
// "kiln-setup-<pid>-<n>.scope", and waits briefly until pid is in it. False where there is no user
// manager or it refused: the keeper alone holds the tree then.
bool placeInScope(pid_t pid);

// The cgroup folder of the scope placeInScope made for pid, or "" when pid is in none.
std::string scopeOf(pid_t pid);

// Freezes the cgroup in dir, kills every process in it but spare, thaws it and waits (a few seconds at
// most) until none but spare is left.
void killCgroup(const std::string& dir, pid_t spare);

// Kills root's tree as Kill does, together with every process whose controlling terminal is the device
// `terminal` or that has it open (0: none). Returns when they are gone.
void killTree(pid_t root, dev_t terminal);

// Writes all of data to fd, false when it cannot; a pipe whose reader is gone gives false, not a
// SIGPIPE that would end this process.
bool writeQuietly(int fd, const void* data, size_t size);

// Blocks until pid has ended and gives its exit status, 128 + n for an end by signal n, 0 when the wait
// fails.
uint32_t reap(pid_t pid);

}  // namespace kiln::term::detail

// The setup command under a pseudo terminal. The child gets a session of its own whose controlling
// terminal is the pty's slave side; this process keeps the master. Both ends are opened close-on-exec,
// so a program another thread starts meanwhile never holds the terminal open. The child runs under a
// keeper (child_posix.h) whose tree holds every process the setup starts, whatever it forks.
//
// The run always ends: once the setup process itself has exited, its output is read until it stops, at
// most two seconds more; then whatever is left of the setup's processes (a helper in a session of its
// own that ignores hang-ups and holds the terminal) is killed. Wait kills what is still left (a daemon
// that let go of the terminal), so nothing the setup started outlives its run. And it ends with this
// process: the keeper and the setup get SIGKILL when this process dies, and a watcher outside the tree
// kills the setup's session then.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sys/task.h"
#include "term/child_posix.h"
#include "term/term.h"

namespace kiln::term {

namespace {

using detail::Fd;

using Clock = std::chrono::steady_clock;

constexpr unsigned short kColumns = 250, kRows = 50;
// How long the output may go on after the setup process has exited, and how long after killing what
// still held the terminal the end of output is waited for.
constexpr auto kAfterExit = std::chrono::seconds(2);

struct Pty {
  Fd master, slave;
};

Result<Pty> openPty() {
  Pty pty;
  pty.master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.master) return Error::fromErrno("opening a pseudo terminal", errno);
  // Reads wait in poll; a write that finds the program's input full fails rather than waits.
  if (::fcntl(pty.master.get(), F_SETFL, ::fcntl(pty.master.get(), F_GETFL) | O_NONBLOCK) < 0) {
    return Error::fromErrno("opening a pseudo terminal", errno);
  }
  if (::grantpt(pty.master.get()) < 0 || ::unlockpt(pty.master.get()) < 0) {
    return Error::fromErrno("opening a pseudo terminal", errno);
  }
  char name[PATH_MAX];
  if (int err = ::ptsname_r(pty.master.get(), name, sizeof name)) {
    return Error::fromErrno("opening a pseudo terminal", err);
  }
  pty.slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.slave) return Error::fromErrno(std::string("open ") + name, errno);
  // Output passes as the program wrote it: without this the terminal turns every LF into CR LF, and a
  // program's own CR LF would arrive as CR CR LF, a line that a CR empties before it ends.
  struct termios mode {};
  if (::tcgetattr(pty.slave.get(), &mode) < 0) return Error::fromErrno("reading the terminal mode", errno);
  mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  if (::tcsetattr(pty.slave.get(), TCSANOW, &mode) < 0) {
    return Error::fromErrno("setting the terminal mode", errno);
  }
  struct winsize size {};
  size.ws_col = kColumns;
  size.ws_row = kRows;
  if (::ioctl(pty.slave.get(), TIOCSWINSZ, &size) < 0) {
    return Error::fromErrno("setting the terminal size", errno);
  }
  return pty;
}

// The watcher: a shell in a session of its own that waits for a line on its standard input. "done"
// ends it quietly; the end of input without it (this process died, however hard) kills the setup's
// session and process group, which the setup's own death signal does not reach. Its pid, or 0; the
// descriptor to write to.
std::pair<pid_t, Fd> startWatcher(pid_t setup) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) return {0, Fd()};
  Fd readEnd(ends[0]), writeEnd(ends[1]);
  Result<detail::ExecPlan> plan = detail::planExec(
      "sh",
      {"-c",
       "read line; [ \"$line\" = done ] || { pkill -KILL -s \"$1\"; kill -KILL -- \"-$1\"; } 2>/dev/null",
       "kiln-watch", std::to_string(setup)},
      {}, "/");
  if (!plan.ok()) return {0, Fd()};
  detail::ChildSetup setup_;
  setup_.in = readEnd.get();
  setup_.newSession = true;
  Result<pid_t> pid = detail::spawnChild(*plan, setup_);
  if (!pid.ok()) return {0, Fd()};
  return {*pid, std::move(writeEnd)};
}

// Tells the watcher that the run ended as it should, and reaps it.
void releaseWatcher(pid_t pid, Fd& writeEnd) {
  if (!writeEnd) return;
  detail::writeQuietly(writeEnd.get(), "done\n", 5);  // a watcher that is gone reads nothing
  writeEnd.reset();
  if (pid > 0) detail::reap(pid);
}

// The child's exit status from the keeper's report, once it comes. Nothing when the keeper ended
// without one (it was killed).
std::optional<uint32_t> childStatus(int fd) {
  uint32_t code = 0;
  auto* at = reinterpret_cast<char*>(&code);
  size_t got = 0;
  while (got < sizeof code) {
    ssize_t n = ::read(fd, at + got, sizeof code - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return code;
}

// The end of a run: the child's status, then nothing left of its tree, the keeper reaped.
uint32_t finishKept(pid_t keeper, int statusFd, std::optional<uint32_t> known) {
  std::optional<uint32_t> code = known ? known : childStatus(statusFd);
  detail::killKept(keeper);
  uint32_t keeperCode = detail::reap(keeper);
  return code ? *code : keeperCode;
}

// Read and Wait belong to the thread that owns the Proc; Write may come from another one meanwhile (keys
// the user types), and Kill works on the keeper's pid from any thread and needs nothing from here. The keeper stays unreaped (a zombie once it ends) until Wait, so
// its pid cannot be taken by another process while the output is still being read.
class PtyProc final : public Proc {
 public:
  PtyProc(Fd master, detail::Kept kept, pid_t watcher, Fd watch)
      : master_(std::move(master)),
        keeper_(kept.keeper),
        status_(std::move(kept.status)),
        watcher_(watcher),
        watch_(std::move(watch)) {}

  ~PtyProc() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (waited_) return;
    // Dropped without Wait: hang the terminal up and end the run in the background.
    auto status = std::make_shared<Fd>(std::move(status_));
    closeMaster();
    pid_t keeper = keeper_, watcher = watcher_;
    std::optional<uint32_t> code = code_;
    auto watch = std::make_shared<Fd>(std::move(watch_));
    sys::spawn([keeper, code, status, watcher, watch] {
      finishKept(keeper, status->get(), code);
      releaseWatcher(watcher, *watch);
    });
  }

  Result<size_t> Read(char* buf, size_t cap) override {
    if (!master_) return size_t{0};
    for (;;) {
      Clock::time_point now = Clock::now();
      if (!exitedAt_ && childEnded()) exitedAt_ = now;
      if (exitedAt_ && now - *exitedAt_ >= kAfterExit) {
        if (!killedAt_) {
          detail::killKept(keeper_);
          killedAt_ = Clock::now();
        } else if (now - *killedAt_ >= kAfterExit) {
          return size_t{0};  // something no kill ends still holds it: the output is over for us
        }
      }
      pollfd p{master_.get(), POLLIN, 0};
      int ready = ::poll(&p, 1, 100);
      if (ready < 0 && errno != EINTR) return Error::fromErrno("reading the terminal", errno);
      if (ready <= 0) continue;
      ssize_t n = ::read(master_.get(), buf, cap);
      if (n >= 0) return static_cast<size_t>(n);
      // EIO: every holder of the slave side has closed it and all output has been read.
      if (errno == EIO) return size_t{0};
      if (errno != EINTR && errno != EAGAIN) return Error::fromErrno("reading the terminal", errno);
    }
  }

  Error Write(std::string_view bytes) override {
    std::lock_guard<std::mutex> lock(writeMu_);
    if (!master_) return Error::msg("writing the terminal: it is closed");
    if (ended_ || statusArrived()) return Error::msg("writing the terminal: the program has ended");
    while (!bytes.empty()) {
      ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        // The terminal's input is full: the program reads none now, and a wait here would hold up
        // the caller (the frame thread).
        if (errno == EAGAIN) return Error::msg("writing the terminal: the program is not reading its input");
        return Error::fromErrno("writing the terminal", errno);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

  int64_t Pid() const override { return keeper_; }

  uint32_t Wait() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!waited_) {
      ended_ = true;
      code_ = finishKept(keeper_, status_.get(), code_);
      closeMaster();
      releaseWatcher(watcher_, watch_);
      waited_ = true;
    }
    return *code_;
  }

 private:
  // Whether the setup process has ended (its status is kept for Wait). A keeper that ended without a
  // report (killed) counts as the end too; Wait gives the keeper's own status then.
  bool childEnded() {
    std::lock_guard<std::mutex> lock(mu_);
    if (!code_ && !reportGone_) {
      pollfd p{status_.get(), POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        code_ = childStatus(status_.get());
        reportGone_ = !code_;
      }
    }
    ended_ = code_ || reportGone_;
    return ended_;
  }

  // Whether the keeper's report has come (or it ended without one), not taking it; under writeMu_.
  bool statusArrived() {
    pollfd p{status_.get(), POLLIN, 0};
    return status_ && ::poll(&p, 1, 0) > 0;
  }

  void closeMaster() {
    std::lock_guard<std::mutex> lock(writeMu_);
    master_.reset();
    status_.reset();
  }

  Fd master_;
  const pid_t keeper_;
  Fd status_;  // the keeper's report of the setup's exit status; closed under writeMu_
  const pid_t watcher_;
  Fd watch_;  // the watcher's input
  std::optional<Clock::time_point> exitedAt_, killedAt_;
  std::mutex mu_;  // guards code_ and status_; makes Wait end the run exactly once when two threads call it
  bool waited_ = false;
  std::optional<uint32_t> code_;
  bool reportGone_ = false;
  std::atomic<bool> ended_{false};  // the setup process has ended: Write refuses
  std::mutex writeMu_;              // Write (from any thread) against the master's closing
};

}  // namespace

Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args) {
  detail::ExecPlan plan = KILN_TRY_VALUE(detail::planExec(name, args, {}, dir));
  Pty pty = KILN_TRY_VALUE(openPty());

  detail::ChildSetup setup;
  setup.in = setup.out = setup.err = pty.slave.get();
  setup.newSession = true;
  setup.controllingTerminal = pty.slave.get();
  setup.endsWithParent = true;
  Result<detail::Kept> kept = detail::spawnKept(plan, setup);
  pty.slave.reset();  // from now on only the child holds it, so its end ends the output
  if (!kept.ok()) return kept.error();
  auto [watcher, watch] = startWatcher(kept->child);
  return std::unique_ptr<Proc>(
      std::make_unique<PtyProc>(std::move(pty.master), std::move(*kept), watcher, std::move(watch)));
}

}  // namespace kiln::term

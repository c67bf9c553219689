// The setup command under a pseudo terminal. The child gets a session of its own whose controlling
// terminal is the pty's slave side; this process keeps the master. Both ends are opened close-on-exec,
// so a program another thread starts meanwhile never holds the terminal open.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "sys/task.h"
#include "term/child_posix.h"
#include "term/term.h"

namespace kiln::term {

namespace {

using detail::Fd;

constexpr unsigned short kColumns = 250, kRows = 50;

struct Pty {
  Fd master, slave;
};

Result<Pty> openPty() {
  Pty pty;
  pty.master = Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.master) return Error::fromErrno("opening a pseudo terminal", errno);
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

// Read, Write and Wait belong to the thread that owns the Proc; Kill works on the pid from any thread
// and needs nothing from here. The child stays unreaped (a zombie once it ends) until Wait, so its pid
// and process group cannot be taken by another process while the output is still being read.
class PtyProc final : public Proc {
 public:
  PtyProc(Fd master, pid_t pid) : master_(std::move(master)), pid_(pid) {}

  ~PtyProc() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (waited_) return;
    // Dropped without Wait: hang the terminal up and reap the child in the background.
    master_.reset();
    pid_t pid = pid_;
    sys::spawn([pid] { detail::reap(pid); });
  }

  Result<size_t> Read(char* buf, size_t cap) override {
    if (!master_) return size_t{0};
    for (;;) {
      ssize_t n = ::read(master_.get(), buf, cap);
      if (n >= 0) return static_cast<size_t>(n);
      // EIO: every holder of the slave side has closed it and all output has been read.
      if (errno == EIO) return size_t{0};
      if (errno != EINTR) return Error::fromErrno("reading the terminal", errno);
    }
  }

  Error Write(std::string_view bytes) override {
    if (!master_) return Error::msg("writing the terminal: it is closed");
    while (!bytes.empty()) {
      ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error::fromErrno("writing the terminal", errno);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

  int64_t Pid() const override { return pid_; }

  uint32_t Wait() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!waited_) {
      code_ = detail::reap(pid_);
      master_.reset();
      waited_ = true;
    }
    return code_;
  }

 private:
  Fd master_;
  const pid_t pid_;
  std::mutex mu_;  // makes Wait reap exactly once when two threads call it
  bool waited_ = false;
  uint32_t code_ = 0;
};

}  // namespace

Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args) {
  Result<detail::ExecPlan> plan = detail::planExec(name, args, {}, dir);
  if (!plan.ok()) return plan.error();
  Result<Pty> pty = openPty();
  if (!pty.ok()) return pty.error();

  detail::ChildSetup setup;
  setup.in = setup.out = setup.err = pty->slave.get();
  setup.newSession = true;
  setup.controllingTerminal = pty->slave.get();
  Result<pid_t> pid = detail::spawnChild(*plan, setup);
  pty->slave.reset();  // from now on only the child holds it, so its end ends the output
  if (!pid.ok()) return pid.error();
  return std::unique_ptr<Proc>(std::make_unique<PtyProc>(std::move(pty->master), *pid));
}

}  // namespace kiln::term

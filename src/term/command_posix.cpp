/*
 * Runs a command to its end and collects its output, or starts one and leaves the reaping to a
 * spawned task. Both ways plan the exec and open /dev/null first, so a failure there returns
 * before a child exists.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/task.h"
#include "term/child_posix.h"
#include "term/term.h"

namespace kiln::term {

namespace {

using detail::Fd;

Result<Fd> openDevNull(int flags) {
  Fd fd(::open("/dev/null", flags | O_CLOEXEC));
  if (!fd) return Error::fromErrno("open /dev/null", errno);
  return fd;
}

}  // namespace

Result<Command::Finished> Command::run() const {
  detail::ExecPlan plan = KILN_TRY_VALUE(detail::planExec(name, args, env, dir));
  Fd devNull = KILN_TRY_VALUE(openDevNull(O_RDONLY));
  int out[2];
  if (::pipe2(out, O_CLOEXEC) < 0) return Error::fromErrno("pipe", errno);
  Fd outRead(out[0]), outWrite(out[1]);

  detail::ChildSetup setup;
  setup.in = devNull.get();
  setup.out = outWrite.get();
  Result<pid_t> pid = detail::spawnChild(plan, setup);
  // With this copy still open, the read below would never return 0 after the child ends.
  outWrite.reset();
  if (!pid.ok()) return pid.error();

  Finished done;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(outRead.get(), buf, sizeof buf);
    if (n > 0) {
      done.output.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  // Reaped only after the output ended: a child blocked on a full pipe would never exit.
  done.exitCode = detail::reap(*pid);
  return done;
}

Error Command::startReaped(std::function<void(uint32_t)> ended) const {
  detail::ExecPlan plan = KILN_TRY_VALUE(detail::planExec(name, args, env, dir));
  Fd devNull = KILN_TRY_VALUE(openDevNull(O_RDWR));

  detail::ChildSetup setup;
  setup.in = setup.out = devNull.get();
  pid_t pid = KILN_TRY_VALUE(detail::spawnChild(plan, setup));
  sys::spawn([pid, ended = std::move(ended)] {
    uint32_t code = detail::reap(pid);
    if (ended) ended(code);
  });
  return {};
}

}  // namespace kiln::term

/*
 * Runs Xvfb as a child process for the lifetime of one object, and polls a display for a process's
 * window. The constructor forks, then reads the display number from a pipe, so it returns only
 * once the server has reported one; the destructor ends and reaps that child.
 */
#include "bench/process/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "bench/process/process.h"

namespace kiln::bench {

XServer::XServer(const std::string& logPath) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ == 0) {
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::dup2(fds[1], 3);  // -displayfd writes the display number here
    // -noreset: the server stays as it is when its last client leaves, as a desktop's does; without it
    // every program measured would first wait for the reset that the one before it caused.
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start Xvfb");
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The number may arrive in pieces, so they gather until the line feed; the 100 ms poll lets the
  // deadline be checked while nothing comes.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[32];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    // This process has closed its write end, so a child that exits early gives end of file here
    // and ends the wait.
    if (n <= 0) break;
    number.append(buf, size_t(n));
  }
  ::close(fds[0]);
  // A constructor that throws gets no destructor call, so the child is killed and reaped here.
  if (number.find('\n') == std::string::npos) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start (see " + logPath + ")");
  }
  display_ = ":" + number.substr(0, number.find('\n'));
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

bool waitForWindow(const std::string& display, pid_t pid, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string line =
      "DISPLAY=" + display + " xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
  while (std::chrono::steady_clock::now() < deadline) {
    if (reapIfDone(pid) >= 0) return false;
    // xdotool prints an id for each match, so any output means a window is there.
    if (!capture(line).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace kiln::bench

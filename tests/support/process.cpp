/*
 * Runs a child process to its end and gathers what it printed. Standard input is /dev/null and the
 * two output streams are pipes, which one poll loop drains together so that neither can fill up
 * and block the child. The child is reaped only after both pipes have reached their end. The
 * environment is passed on whole with nothing inherited, and privateEnv builds one that fits.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace kiln::testing {

Ran runProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
               int timeoutSeconds) {
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends themselves out of the child, which gets only the duplicates
  // made below as descriptors 1 and 2.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // These pointers borrow from path, args and env, which must stay unchanged until the spawn; both
  // lists end with a null pointer.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write ends, or the reads below would never see the end of the stream.
  close(out[1]);
  close(err[1]);
  Ran r;
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    return r;
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  // Counts silence, not running time: any event on a pipe resets it. With 30 seconds, 300 empty
  // polls in a row end the program.
  int quietMs = 0;
  while (open > 0) {
    int ready = poll(fds, 2, 100);
    if (ready == 0 && (quietMs += 100) >= timeoutSeconds * 1000) {
      kill(pid, SIGKILL);  // a hung program fails its test instead of hanging the suite
      r.err += "\n[killed: no output and no exit for " + std::to_string(timeoutSeconds) + " s]";
      // Far below zero, so the next empty polls do not kill and append the message again while the
      // pipes close.
      quietMs = -1000000;
    }
    if (ready <= 0) continue;
    quietMs = 0;
    for (int i = 0; i < 2; i++) {
      // poll skips negative descriptors, which is how a finished stream drops out. A hang-up is
      // read as well, because the end shows only as a read of 0 bytes.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open--;
      } else {
        (i == 0 ? r.out : r.err).append(buf, n);
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by SIGKILL, signal 9, is reported as 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::vector<std::string> privateEnv(const std::string& dir) {
  std::string tmp = dir + "/tmp";
  // Creates one level only, so dir must exist already; a tmp folder that is already there is
  // simply used.
  mkdir(tmp.c_str(), 0755);
  const char* path = std::getenv("PATH");
  return {"HOME=" + dir,
          "XDG_CONFIG_HOME=" + dir + "/.config",
          "TMPDIR=" + tmp,
          std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
          "KILN_API_BASE=http://127.0.0.1:9",
          "KILN_RAW_BASE=http://127.0.0.1:9",
          "KILN_WEB_BASE=http://127.0.0.1:9/"};
}

}  // namespace kiln::testing

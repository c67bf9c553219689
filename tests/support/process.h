// Running a program under test as a child process.
#pragma once

#include <string>
#include <vector>

namespace kiln::testing {

struct Ran {
  int exitCode = -1;  // 128 + signal for a signal death
  std::string out, err;
};

// Runs path with args and exactly the environment env ("K=V" entries), waits, captures both streams.
// A program silent for timeoutSeconds is killed.
Ran runProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
               int timeoutSeconds = 30);

// An environment with a private home under dir (HOME, XDG_CONFIG_HOME, TMPDIR), the code host pointed at
// a closed loopback port, no display, and this process's PATH.
std::vector<std::string> privateEnv(const std::string& dir);

}  // namespace kiln::testing

// A private X server (Xvfb) for the comparisons that need a real window.
#pragma once

#include <sys/types.h>

#include <string>

namespace kiln::bench {

class XServer {
 public:
  // Starts Xvfb on a free display; throws when it does not come up within ten seconds.
  explicit XServer(const std::string& logPath);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Waits up to `seconds` for a visible window of process pid; false when none appeared.
bool waitForWindow(const std::string& display, pid_t pid, double seconds);

}  // namespace kiln::bench

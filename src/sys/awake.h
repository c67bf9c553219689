// Keeps the computer from suspending while a long job runs. Windows: the execution state of the
// thread that made it (so make and destroy it on the same thread). Linux: the desktop portal's
// inhibit request over a session-bus connection of its own, else logind's sleep lock; without
// either it does nothing. Whatever way the job ends, destroying it lets the system sleep again.
#pragma once

#include <memory>
#include <string>

namespace kiln::sys {

class Awake {
 public:
  // reason: what the system may show of it ("Building Zorbo Rodi"). Blocks for the bus calls, a few
  // seconds at most: make it on a background task.
  explicit Awake(const std::string& reason);
  ~Awake();
  Awake(const Awake&) = delete;
  Awake& operator=(const Awake&) = delete;
  // Whether the system was asked, for the diagnostics log.
  bool held() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiln::sys

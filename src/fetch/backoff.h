// Asking a busy host again: the waits between attempts after a 429 or 503.
#pragma once

#include <atomic>

#include "fetch/hosts.h"

namespace kiln::fetch {

// Whether a status is the host's way of saying "not now".
inline bool busyStatus(long status) { return status == 429 || status == 503; }

class Backoff {
 public:
  // cancel, when given, cuts a wait short.
  Backoff(const HostOptions& hosts, const std::atomic<bool>* cancel = nullptr) : hosts_(hosts), cancel_(cancel) {}

  // After a busy answer whose Retry-After was retryAfter seconds (-1: none): waits the host's time, else
  // 1, 2, 4... seconds (the last one shortened to what is left), and returns true; false, at once, when
  // the wait would pass the limit of hosts.retrySeconds in all, or when the wait is cancelled.
  bool again(long retryAfter);

  // The milliseconds waited so far.
  long waited() const { return waitedMs_; }

 private:
  bool pause(long ms) const;

  const HostOptions& hosts_;
  const std::atomic<bool>* cancel_;
  long waitedMs_ = 0;
  long nextMs_ = 1000;
};

}  // namespace kiln::fetch

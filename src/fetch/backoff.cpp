/*
 * Chooses each wait before a busy host is asked again, charges it against one budget of
 * hosts_.retrySeconds, and then sits it out.
 */
#include "fetch/backoff.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kiln::fetch {

bool Backoff::again(long retryAfter) {
  const long left = hosts_.retrySeconds * 1000 - waitedMs_;
  if (left <= 0) return false;
  long ms;
  if (retryAfter >= 0) {
    ms = retryAfter * 1000;
    if (ms > left) return false;  // the host will not answer within the limit
  } else {
    ms = std::min(nextMs_, left);
    nextMs_ *= 2;
  }
  waitedMs_ += ms;
  return pause(ms);
}

bool Backoff::pause(long ms) const {
  if (hosts_.pause) return hosts_.pause(ms);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cancel_ && cancel_->load()) return false;
    // Sleeping at most 100 ms at a time lets a cancel be noticed soon, not only when a long wait
    // is over.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(100), end - std::chrono::steady_clock::now()));
  }
  return !(cancel_ && cancel_->load());
}

}  // namespace kiln::fetch

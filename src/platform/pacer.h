// The window loops' pace: ticksPerSecond ticks a second on the steady clock.
#pragma once

#include <chrono>
#include <thread>

namespace kiln::platform {

inline constexpr int ticksPerSecond = 30;

class Pacer {
 public:
  // Sleeps until the next tick is due. After a stall longer than a tick the pace starts again from now
  // instead of racing to catch up.
  void wait() {
    next_ += tick_;
    auto now = std::chrono::steady_clock::now();
    if (next_ < now - tick_) next_ = now;
    std::this_thread::sleep_until(next_);
  }

 private:
  static constexpr auto tick_ = std::chrono::nanoseconds(1000000000 / ticksPerSecond);
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

}  // namespace kiln::platform

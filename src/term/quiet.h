// When a pseudo console may be closed after its program ended. The console renders what the program
// wrote on a timer of its own and sends it down the output pipe later, and some Windows versions (10 1809)
// drop what is not yet sent when the console is closed at once: the last line of a setup that writes it and
// ends is lost. So the console is closed only once its output has been quiet for a while after the end
// (every rendered write restarts the wait) and the program's helpers have ended, and at the latest a few
// seconds after the end, for helpers that go on running.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "sys/clock.h"

namespace kiln::term {

class QuietOutput {
 public:
  static constexpr std::chrono::milliseconds defaultQuiet{500}, defaultLimit{2000};

  explicit QuietOutput(const sys::Clock& clock, std::chrono::milliseconds quiet = defaultQuiet,
                       std::chrono::milliseconds limit = defaultLimit)
      : clock_(clock), quiet_(quiet), limit_(limit) {}

  // The reader got bytes. Safe from any thread.
  void output() { last_.store(clock_.steady().time_since_epoch().count()); }

  // Called once the program has ended: returns when the console may be closed, that is when its output
  // has been quiet for the quiet time and busy() (the program's helpers still run) is false, or at the
  // limit. Sleeps in steps of at most step through sleep (the test's sleep moves its clock).
  void waitAfterEnd(
      const std::function<void(std::chrono::milliseconds)>& sleep,
      const std::function<bool()>& busy = [] { return false; },
      std::chrono::milliseconds step = std::chrono::milliseconds(20));

 private:
  const sys::Clock& clock_;
  const std::chrono::milliseconds quiet_, limit_;
  std::atomic<int64_t> last_{INT64_MIN};  // steady ticks of the last output
};

}  // namespace kiln::term

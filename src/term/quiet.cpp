#include "term/quiet.h"

#include <algorithm>

namespace kiln::term {

void QuietOutput::waitAfterEnd(const std::function<void(std::chrono::milliseconds)>& sleep,
                               const std::function<bool()>& busy, std::chrono::milliseconds step) {
  const sys::Steady::time_point ended = clock_.steady(), deadline = ended + limit_;
  for (;;) {
    sys::Steady::time_point now = clock_.steady();
    if (now >= deadline) return;
    // Output from before the end counts from the end: the console may still be rendering it.
    sys::Steady::time_point last =
        std::max(ended, sys::Steady::time_point(sys::Steady::duration(last_.load())));
    sys::Steady::time_point until = std::min(last + quiet_, deadline);
    if (now >= until) {
      if (!busy()) return;
      sleep(step);
      continue;
    }
    sleep(std::min(step, std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
                             std::chrono::milliseconds(1)));
  }
}

}  // namespace kiln::term

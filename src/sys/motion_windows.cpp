// Windows' "Animation effects" (Settings, Accessibility, Visual effects): SPI_GETCLIENTAREAANIMATION.
#include <windows.h>

#include "sys/motion.h"
#include "sys/task.h"

namespace kiln::sys {

std::optional<bool> reducedMotion() {
  BOOL animate = TRUE;
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) return std::nullopt;
  return !animate;
}

void followReducedMotion(std::function<bool(bool reduced)> seen) {
  spawn([seen = std::move(seen)] {
    if (auto reduced = reducedMotion()) seen(*reduced);
  });
}

}  // namespace kiln::sys

// Reaching a user who looks at another window during a long build: a notification when it ends, and
// the bar's fraction on the taskbar button while it runs (where the system has one).
#include <cmath>

#include "app/app.h"
#include "app/embedded.h"
#include "app/program_info.h"
#include "ui/icon.h"

namespace kiln::app {

sys::Sender App::sender(int iconSize) const {
  sys::Sender s;
  s.app = allGames_ ? productName(true, true) : m_.Title;
  // The installed desktop entry and icon are named after the embedded game, also in all-games mode.
  auto shipped = manifest::loadManifest(embedded::launcherJSON());
  s.iconName = shipped.ok() ? shipped->name() : m_.name();
  s.iconSize = iconSize;
  s.iconRGBA = ui::iconRGBA(iconSize, accent_);
  return s;
}

void App::announceEnd(bool done) {
  if (focused_ || !window_) return;
  window_->notify(done ? m_.Title + " is ready to play" : "The " + m_.Title + " build stopped");
}

void App::showProgress() {
  if (!window_) return;
  Shown now;
  now.running = page_ == Page::work;
  if (now.running) {
    Run::Snapshot run = run_.snapshot(seams_.clock->steady(), 0, 0);
    // The bar as the work page fills it, in thousandths, once the step count is known.
    View v;
    v.step = run.step;
    v.steps = run.steps;
    v.stepText = run.stepText;
    workProgress(v, run);
    if (run.steps > 0) {
      now.step = std::lround(v.fraction * 1000);
      now.steps = 1000;
    }
  }
  if (now == progressShown_) return;
  progressShown_ = now;
  window_->progress(now.running, now.step, now.steps);
}

}  // namespace kiln::app

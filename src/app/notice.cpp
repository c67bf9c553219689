// Reaching a user who looks at another window during a long build: a notification when it ends, and
// the step counter on the taskbar button while it runs (where the system has one).
#include "app/app.h"
#include "app/embedded.h"
#include "app/program_info.h"
#include "ui/icon.h"

namespace kiln::app {

sys::Sender App::sender(int iconSize) const {
  sys::Sender s;
  s.app = allGames ? productName(true, true) : m.Title;
  // The installed desktop entry and icon are named after the embedded game, also in all-games mode.
  auto shipped = manifest::loadManifest(embedded::launcherJSON());
  s.iconName = shipped.ok() ? shipped->name() : m.name();
  s.iconSize = iconSize;
  s.iconRGBA = ui::iconRGBA(iconSize, accent);
  return s;
}

void App::announceEnd(bool done) {
  if (focused_ || !window_) return;
  window_->notify(done ? m.Title + " is ready to play" : "The " + m.Title + " build stopped");
}

void App::showProgress() {
  if (!window_) return;
  Shown now;
  now.running = page == Page::work;
  if (now.running) {
    Run::Snapshot run = run_.snapshot(seams_.clock->steady(), 0, 0);
    now.step = run.step;
    now.steps = run.steps;
  }
  if (now == progressShown_) return;
  progressShown_ = now;
  window_->progress(now.running, now.step, now.steps);
}

}  // namespace kiln::app

// Starting a build run from the start or choose screen, cancelling it, and applying its outcome on the
// frame thread. The run itself is app/run.h.
#include <ctime>

#include "app/app.h"
#include "app/program_info.h"
#include "sys/files.h"
#include "sys/log.h"
#include "sys/path.h"

namespace kiln::app {

namespace {

// logs/name-YYYYMMDD-HHMMSS.log for a run that starts at wall time t, local time; with "-2", "-3"...
// when a log of that name is there already (two runs in one second).
std::string logFilePath(const std::string& logs, const std::string& name, sys::Wall::time_point t) {
  std::tm local = sys::localTime(t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = sys::joinPath({logs, name + "-" + stamp});
  std::string path = base + ".log";
  for (int n = 2; sys::fileSize(path) && n < 10000; n++) path = base + "-" + std::to_string(n) + ".log";
  return path;
}

}  // namespace

void App::build() {
  if (run_.active()) return;  // a cancelled run that has not handed its outcome over yet
  // Nothing is downloaded for a setup that cannot run here.
  if (std::string why = m_.noSetupHere(); !why.empty()) {
    say(Tone::warning, why);
    return;
  }
  if (!m_.isGame(st_.Game)) return;
  // One build at a time in a build folder, whichever window starts it; the lock is the run's until its
  // task ends, and the system's once the program dies.
  (void)sys::makeDirs(sys::joinPath({st_.Root, "logs"}), 0777);
  auto lock = sys::FolderLock::take(st_.Root);
  if (!lock.ok()) {
    sys::note("build folder lock: " + lock.error().text());
    say(Tone::failure, lock.error().text() == "held" ? "Another window is building here."
                                                      : "Could not lock the build folder: " + lock.error().text());
    return;
  }
  bool saved = save();
  // The wall clock names the log; every duration of the run is measured on the steady clock.
  std::string path = logFilePath(sys::joinPath({st_.Root, "logs"}), m_.name(), seams_.clock->wall());
  Run::Plan plan{m_, st_, repoDir(), commit(), path, std::move(*lock), seams_.logLimits};
  bool started =
      run_.start(std::move(plan), *seams_.clock, [this](int64_t outcome, const std::string& built) {
        queue([this, outcome, built] { runEnded(outcome, built); });
      });
  if (!started) return;
  logPath_ = path;
  page_ = Page::work;
  askStop_ = false;
  if (saved) msg_.clear();  // else the message line keeps the failed save's sentence
  details_ = false;
}

void App::runEnded(int64_t outcome, const std::string& builtCommit) {
  findLaunchers();
  if (outcome == 0 && !launchers_.empty()) {
    st_.Built = builtCommit;
    st_.Times = run_.stepTimes();  // the next build's estimate
    save();
    page_ = Page::done;
  } else if (outcome != -2) {
    // A setup that says it did well but left nothing to play has failed all the same, and says so.
    if (outcome == 0 && run_.snapshot({}, 0, 0).reason.empty()) {
      std::string why = "The setup ended without making a launcher for " + m_.Title + ".";
      sys::note(why);
      run_.setReason(why);
    }
    page_ = Page::fail;
  }
  askStop_ = false;
  if (outcome != -2) announceEnd(page_ == Page::done);
}

void App::cancel() {
  askStop_ = false;
  page_ = Page::start;
  say(Tone::warning, "Stopped. Build again to carry on: finished steps are kept.");
  run_.cancel();
}

}  // namespace kiln::app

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

// name-YYYYMMDD-HHMMSS.log for a run that starts at wall time t, local time.
std::string logFileName(const std::string& name, sys::Wall::time_point t) {
  std::tm local = sys::localTime(t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return name + "-" + stamp + ".log";
}

}  // namespace

void App::build() {
  if (run_.active()) return;  // a cancelled run that has not handed its outcome over yet
  if (!m.isGame(st.Game)) return;
  bool saved = save();
  // The wall clock names the log; every duration of the run is measured on the steady clock.
  (void)sys::makeDirs(sys::joinPath({st.Root, "logs"}), 0755);
  std::string path = sys::joinPath({st.Root, "logs", logFileName(m.name(), seams_.clock->wall())});
  Run::Plan plan{m, st, repoDir(), commit(), path};
  bool started =
      run_.start(std::move(plan), *seams_.clock, [this](int64_t outcome, const std::string& built) {
        queue([this, outcome, built] { runEnded(outcome, built); });
      });
  if (!started) return;
  logPath = path;
  page = Page::work;
  askStop = false;
  if (saved) msg.clear();  // else the message line keeps the failed save's sentence
  details = false;
}

void App::runEnded(int64_t outcome, const std::string& builtCommit) {
  findLaunchers();
  if (outcome == 0 && !launchers.empty()) {
    st.Built = builtCommit;
    st.Times = run_.stepTimes();  // the next build's estimate
    save();
    page = Page::done;
  } else if (outcome != -2) {
    page = Page::fail;
  }
  askStop = false;
  if (outcome != -2) announceEnd(page == Page::done);
}

void App::cancel() {
  askStop = false;
  page = Page::start;
  say(Tone::warning, "Stopped. Build again to carry on: finished steps are kept.");
  run_.cancel();
}

}  // namespace kiln::app

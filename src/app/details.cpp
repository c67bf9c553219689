// The fail page's "Copy details": what a person pastes into a question or a bug report.
#include "app/app.h"
#include "app/program_info.h"
#include "manifest/manifest.h"

namespace kiln::app {

// Reason and output lines come from one snapshot, so they belong to the same moment. An empty tail
// is written as "(none)" and an empty log path as "none", so neither heading stands without a
// value.
std::string App::detailsText() {
  Run::Snapshot run = run_.snapshot(seams_.clock->steady(), 0, 100);
  std::string out = "The build stopped: " + run.reason + "\n\n";
  out += "The last lines of the output:\n";
  for (const std::string& line : run.tail) out += line + "\n";
  if (run.tail.empty()) out += "(none)\n";
  out += "\nLog: " + (logPath_.empty() ? std::string("none") : logPath_) + "\n";
  out += productName(allGames_, true) + " " + version() + "\n";
  out += std::string("System: ") + manifest::osKey + " " + archName() + "\n";
  return out;
}

void App::copyDetails() {
  // Without a window the details are not built, and the made-up error takes the same message path
  // as a clipboard failure.
  Error e = window_ ? window_->setClipboard(detailsText()) : Error::msg("there is no window");
  if (e) {
    say(Tone::failure, "Could not copy the details: " + e.text() + ".");
  } else {
    say(Tone::done, "The details are in the clipboard.");
  }
}

}  // namespace kiln::app

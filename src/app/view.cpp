// The view of this tick and whether it needs painting. The view holds every value a frame shows; the
// screens draw from it alone, so an idle screen costs one copy and one comparison instead of a repaint
// thirty times a second, and nothing a screen shows can be left out of the comparison.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>

#include "app/app.h"
#include "app/estimate.h"
#include "app/picker.h"
#include "app/program_info.h"
#include "console/console.h"
#include "ui/utf8.h"

namespace kiln::app {

namespace {

const char* const stillStopping = "The last build is still stopping\u2026";
const char* const mayBeWaiting = "The setup may be waiting for an answer.";

}  // namespace

std::ostream& operator<<(std::ostream& out, Page p) {
  static const char* const names[] = {"start", "work", "done", "fail", "choose", "pick"};
  return out << names[int(p)];
}

void App::workProgress(View& v, const Run::Snapshot& run) const {
  Estimate e = estimate(st_.Times, {v.step, v.steps, v.stepText, run.stepSpent});
  v.fraction = e.fill;
  // Without an expected time the highlight runs over the step's share alone; with one over what is done.
  if (!*reducedMotion_) {
    v.sweepFrom = e.timed ? 0 : e.shareFrom;
    v.sweepTo = e.timed ? e.fill : e.shareTo;
  }
  std::string sofar = console::formatDuration(int64_t(run.elapsed)) + " so far";
  if (e.left < 0) {
    v.timeLine = sofar + ". The first build is long; you can leave it running.";
  } else {
    v.timeLine = sofar + ", " + minutesLeft(e.left) + (e.over ? ": taking longer than last time." : ".");
  }
  if (!run.download.empty()) v.download = downloadLine(run.download, run.received, run.total, run.speed);
  v.askStop = askStop_;
}

View App::view() {
  View v;
  v.k = k_;
  if (window_) {
    auto [x, y] = window_->pointer();
    std::tie(v.px, v.py) = logicalPoint(x, y, k_);
  }
  v.accent = accent_;
  v.title = m_.Title;
  v.allGames = allGames_;
  if (keyboard_ && focus_ && focusPage_ == page_) {
    v.ring = focus_->r;
    v.ringId = focus_->id;
  }
  v.page = page_;
  v.details = details_;
  v.newTag = newRelease().tag;
  // One copy of the run's state a tick: the console's last 14 lines with details on the work page, the
  // output's last 40 non-blank lines on the fail page (more than its box holds, wrapped or not).
  Run::Snapshot run = run_.snapshot(seams_.clock->steady(), page_ == Page::work && details_ ? 14 : 0,
                                    page_ == Page::fail ? 40 : 0);
  v.stopping = run.stopping;
  if (page_ == Page::work) {
    v.step = run.step;
    v.steps = run.steps;
    v.stepText = std::move(run.stepText);
    v.elapsed = run.elapsed;
    v.console = std::move(run.lines);
    v.input = run.input;
    v.consoleFocus = v.details && run.input && focus_ && focusPage_ == page_ && focus_->id == consoleTarget;
    v.waiting = run.waiting;
    workProgress(v, run);
  } else if (page_ == Page::fail) {
    v.reason = std::move(run.reason);
    v.tail = std::move(run.tail);
  }
  if (v.stopping && (v.page == Page::start || v.page == Page::choose)) {
    v.msg = stillStopping;
    v.msgTone = Tone::warning;
  } else if (v.waiting && msg_.empty()) {
    v.msg = mayBeWaiting;
    v.msgTone = Tone::warning;
  } else {
    v.msg = msg_;
    v.msgTone = msgTone_;
  }

  switch (v.page) {
    case Page::start:
      v.gameReady =
          gameAnswer_ && gameAnswer_->gen == gameGen_ && gameAnswer_->dir == st_.Game && gameAnswer_->holds;
      v.found = found_;
      v.gameDir = st_.Game;
      v.gameName = m_.Game.Name;
      if (!v.gameReady) v.filesText = m_.filesText();
      v.repoDir = repoDir();
      v.note = manifest::perOS(m_.Note, shownSystem_);
      v.hasChoices = !m_.Choices.empty();
      v.noSetup = m_.noSetupOn(shownSystem_);
      if (spaceAnswer_ && spaceAnswer_->root == st_.Root && spaceAnswer_->bytes) {
        std::tie(v.space, v.spaceShort) = spaceLine(*spaceAnswer_->bytes, m_.Space);
      }
      break;
    case Page::done:
      v.repoDir = repoDir();
      v.launchers = launchers_;
      v.listFirst = std::min(listFirst_, listLastFirst(launchers_.size()));
      v.update = !st_.Built.empty() && st_.Built != commit();
      break;
    case Page::fail:
      v.hasLog = !logPath_.empty();
      break;
    case Page::choose: {
      const std::vector<std::string> none;
      const std::vector<std::string>& ticked = st_.Picked ? *st_.Picked : none;
      for (const manifest::Choice& c : m_.Choices) {
        bool on = std::find(ticked.begin(), ticked.end(), c.ID) != ticked.end();
        v.choices.push_back({c.ID, c.Label, c.Note, on});
      }
      v.picked = m_.picked(ticked).size();
      v.noSetup = m_.noSetupOn(shownSystem_);
      break;
    }
    case Page::pick:
      v.plat = plat_;
      v.filters.push_back("");
      for (std::string& p : platforms(games_)) v.filters.push_back(std::move(p));
      for (size_t i = 0; i < games_.size(); i++)
        v.games.push_back({games_[i].Title, games_[i].Platform, i < isBuilt_.size() && isBuilt_[i]});
      v.query = query_;
      v.top = std::min(pickTop_, pickLastTop(pickListed().size()));
      break;
    default:
      break;
  }
  return v;
}

App::Repaint App::needsDraw(const View& v) {
  if (!drawn_ || !(*drawn_ == v)) {
    drawn_ = v;
    return Repaint::all;
  }
  // Only the frame counter moved: on the work screen it moves the highlight, unless it stands.
  return v.page == Page::work && v.sweepTo > v.sweepFrom ? Repaint::highlight : Repaint::none;
}

std::pair<int, int> App::highlightRows() const {
  // The bar spans logical rows 196 to 210; a row more on each side takes its anti-aliased edges.
  return {std::max(0, int(std::floor(196 * k_)) - 1), int(std::ceil(210 * k_)) + 1};
}

}  // namespace kiln::app

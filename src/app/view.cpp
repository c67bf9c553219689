// The view of this tick and whether it needs painting. The view holds every value a frame shows; the
// screens draw from it alone, so an idle screen costs one copy and one comparison instead of a repaint
// thirty times a second, and nothing a screen shows can be left out of the comparison.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>

#include "app/app.h"
#include "app/program_info.h"
#include "ui/utf8.h"

namespace kiln::app {

namespace {

const char* const stillStopping = "The last build is still stopping\u2026";

}  // namespace

std::ostream& operator<<(std::ostream& out, Page p) {
  static const char* const names[] = {"start", "work", "done", "fail", "choose", "pick"};
  return out << names[int(p)];
}

View App::view() {
  View v;
  v.k = k;
  if (window_) {
    auto [x, y] = window_->pointer();
    std::tie(v.px, v.py) = logicalPoint(x, y, k);
  }
  v.accent = accent;
  v.title = m.Title;
  v.allGames = allGames;
  if (keyboard_ && focus_ && focusPage_ == page) v.ring = *focus_;
  {
    std::lock_guard<std::mutex> lock(mu);
    v.page = page;
    v.newTag = newTag;
    v.stopping = runActive && runCancelled && *runCancelled;
    switch (page) {
      case Page::work:
        v.step = con.step;
        v.steps = con.steps;
        v.stepText = con.stepText;
        v.elapsed = sys::secondsBetween(start, clock->steady());
        if (details) {
          size_t first = con.lines.size() > 14 ? con.lines.size() - 14 : 0;
          v.console.assign(con.lines.begin() + long(first), con.lines.end());
        }
        break;
      case Page::fail:
        v.reason = reason;
        for (auto it = con.lines.rbegin(); it != con.lines.rend() && v.tail.size() < 12; ++it) {
          std::string_view l = *it;
          while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
          if (ui::trimSpace(l).empty()) continue;
          v.tail.emplace_back(l);
        }
        std::reverse(v.tail.begin(), v.tail.end());
        break;
      default:
        break;
    }
  }
  v.msg = v.stopping && (v.page == Page::start || v.page == Page::choose) ? stillStopping : msg;
  v.details = details;

  switch (v.page) {
    case Page::start:
      v.gameReady =
          gameAnswer_ && gameAnswer_->gen == gameGen_ && gameAnswer_->dir == st.Game && gameAnswer_->holds;
      v.found = found;
      v.gameDir = st.Game;
      v.gameName = m.Game.Name;
      if (!v.gameReady) v.filesText = m.filesText();
      v.repoDir = repoDir();
      v.note = manifest::perOS(m.Note);
      v.hasChoices = !m.Choices.empty();
      break;
    case Page::done:
      v.repoDir = repoDir();
      v.launchers = launchers;
      v.update = !st.Built.empty() && st.Built != commit();
      break;
    case Page::fail:
      v.hasLog = !logPath.empty();
      break;
    case Page::choose: {
      const std::vector<std::string> none;
      const std::vector<std::string>& ticked = st.Picked ? *st.Picked : none;
      for (const manifest::Choice& c : m.Choices) {
        bool on = std::find(ticked.begin(), ticked.end(), c.ID) != ticked.end();
        v.choices.push_back({c.ID, c.Label, c.Note, on});
      }
      v.picked = m.picked(ticked).size();
      break;
    }
    case Page::pick:
      v.plat = plat;
      v.filters.push_back("");
      for (std::string& p : platforms(games)) v.filters.push_back(std::move(p));
      for (size_t i = 0; i < games.size(); i++)
        v.games.push_back({games[i].Title, games[i].Platform, i < isBuilt.size() && isBuilt[i]});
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
  // Only the frame counter moved: on the work screen it moves the highlight.
  return v.page == Page::work ? Repaint::highlight : Repaint::none;
}

std::pair<int, int> App::highlightRows() const {
  // The bar spans logical rows 196 to 210; a row more on each side takes its anti-aliased edges.
  return {std::max(0, int(std::floor(196 * k)) - 1), int(std::ceil(210 * k)) + 1};
}

}  // namespace kiln::app

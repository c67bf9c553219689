// What the next Draw would show that is new. The window loop paints only that: an idle screen costs
// a comparison of a few fields instead of a full repaint thirty times a second.
//
// The view is everything the frame and the screens read (screens.cpp, picker.cpp) but the frame counter,
// which only moves the work screen's highlight: a screen that starts to show another field must add it
// here too (view_test.cpp checks the fields one by one).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "app/app.h"
#include "app/process.h"
#include "ui/utf8.h"

namespace kiln::app {
namespace {

// Appends values to a key without ambiguity: texts with their lengths, numbers as their bytes.
struct Key {
  std::string bytes;
  void text(std::string_view s) {
    number(s.size());
    bytes.append(s);
  }
  template <class T>
  void number(T v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void texts(const std::vector<std::string>& v) {
    number(v.size());
    for (const std::string& s : v) text(s);
  }
};

}  // namespace

App::Repaint App::needsDraw() {
  Input in = screen_ ? screen_->input() : Input{};
  auto [px, py] = logicalPoint(in.x, in.y, k);
  Key key;
  key.number(k);
  key.number(px);
  key.number(py);
  key.number(accent.r);
  key.number(accent.g);
  key.number(accent.b);
  key.text(msg);
  key.text(m.Title);
  key.number(allGames);
  bool working;
  {
    std::lock_guard<std::mutex> lock(mu);
    key.number(scr);
    key.text(newTag);
    working = scr == scrWork;
    switch (scr) {
      case scrStart:
        key.number(m.isGame(st.Game));
        key.text(found);
        key.text(st.Game);
        key.text(m.Game.Name);
        key.text(m.filesText());
        key.text(repoDir());
        key.text(manifest::perOS(m.Note));
        key.number(m.Choices.empty());
        break;
      case scrWork: {
        key.number(con.step);
        key.number(con.steps);
        key.text(con.stepText);
        key.number(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
        key.number(details);
        if (details) {
          size_t first = con.lines.size() > 14 ? con.lines.size() - 14 : 0;
          for (size_t i = first; i < con.lines.size(); i++) key.text(con.lines[i]);
        }
        break;
      }
      case scrDone:
        key.text(repoDir());
        key.texts(launchers);
        key.text(st.Built);
        key.text(commit());
        break;
      case scrFail: {
        key.text(reason);
        key.text(logPath);
        // The lines back to the twelfth that is not blank: what the output box can show.
        int shown = 0;
        for (auto it = con.lines.rbegin(); it != con.lines.rend() && shown < 12; ++it) {
          key.text(*it);
          if (!ui::trimSpace(*it).empty()) shown++;
        }
        break;
      }
      case scrChoose:
        for (const manifest::Choice& c : m.Choices) {
          key.text(c.ID);
          key.text(c.Label);
          key.text(c.Note);
        }
        key.number(st.Picked.has_value());
        if (st.Picked) key.texts(*st.Picked);
        break;
      case scrPick:
        key.text(plat);
        for (const manifest::Entry& e : games) {
          key.text(e.Title);
          key.text(e.Platform);
        }
        for (bool b : isBuilt) key.number(b);
        break;
      default:
        break;
    }
  }
  if (key.bytes != drawnView_) {
    drawnView_ = std::move(key.bytes);
    return Repaint::all;
  }
  // Only the frame counter moved: on the work screen it moves the highlight.
  return working ? Repaint::highlight : Repaint::none;
}

std::pair<int, int> App::highlightRows() const {
  // The bar spans logical rows 196 to 210; a row more on each side takes its anti-aliased edges.
  return {std::max(0, int(std::floor(196 * k)) - 1), int(std::ceil(210 * k)) + 1};
}

}  // namespace kiln::app

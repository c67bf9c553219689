// The frame and the five screens drawn from the record: Draw, then drawStart, drawChoose, drawWork,
// drawDone and drawFail (drawPick lives with the picker). Every position is in logical pixels of the
// 900 by 580 design; the ui primitives multiply by k.
//
//   Draw       background, header band, title, tagline, version | under mu: update notice, "All games",
//              the screen | message line, screenshot
//   drawStart  where the game is, where it is built, the note, the main button
//   drawChoose the grid of tickable choice cards and the build button
//   drawWork   step, progress bar, elapsed time, console box, details toggle, cancel
//   drawDone   one Play button per launcher, shortcuts, build folder, rebuild
//   drawFail   reason, the tail of the output, back, log, try again
#include <algorithm>
#include <chrono>
#include <mutex>

#include "app/app.h"
#include "app/process.h"
#include "app/release_link.h"
#include "sys/strings.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/utf8.h"

namespace kiln::app {

using ui::bold;
using ui::mono;
using ui::regular;

namespace {

// Switches the screen from a click handler. The build task reads scr under mu when a cancelled run
// ends, so the frame thread writes it under mu too.
void show(App& a, screen s) {
  std::lock_guard<std::mutex> lock(a.mu);
  a.scr = s;
}

bool isSeparator(char c) {
  return c == '/' || (windows && c == '\\');
}

// The last element of a path, trailing separators ignored ("." for an empty path).
std::string baseName(std::string_view p) {
  while (!p.empty() && isSeparator(p.back())) p.remove_suffix(1);
  if (p.empty()) return ".";
  size_t i = p.size();
  while (i > 0 && !isSeparator(p[i - 1])) i--;
  return std::string(p.substr(i));
}

// The extension of a path's last element: from its last "." to the end, or empty.
std::string_view extension(std::string_view p) {
  for (size_t i = p.size(); i > 0; i--) {
    if (isSeparator(p[i - 1])) break;
    if (p[i - 1] == '.') return p.substr(i - 1);
  }
  return {};
}

}  // namespace

// ---- Frame ---------------------------------------------------------------------------------------------

void App::Draw(cairo_surface_t* dst) {
  Draw(dst, 0, cairo_image_surface_get_height(dst));
}

void App::Draw(cairo_surface_t* dst, int top, int bottom) {
  nextHits = std::vector<ui::Hit>();  // fresh storage: Update may still hold the last frame's list
  hover = false;

  Input in = screen_ ? screen_->input() : Input{};
  auto [px, py] = logicalPoint(in.x, in.y, k);
  cairo_t* cr = cairo_create(dst);
  if (top > 0 || bottom < cairo_image_surface_get_height(dst)) {
    // Whole device rows, so that every pixel inside comes out as a whole Draw makes it.
    cairo_rectangle(cr, 0, top, cairo_image_surface_get_width(dst), bottom - top);
    cairo_clip(cr);
  }
  ui::Frame f{cr, k, fonts.get(), accent, px, py, &nextHits, &hover};

  cairo_set_source_rgba(cr, ui::bg.r / 255.0, ui::bg.g / 255.0, ui::bg.b / 255.0, 1);
  cairo_paint(cr);
  ui::rect(f, 0, 0, 900, 96, ui::headerBand);
  ui::rect(f, 0, 92, 900, 4, accent);
  ui::text(f, m.Title.empty() ? "quillon kilns" : m.Title, 36, 20, 28, bold, ui::ink);
  ui::text(f, "Recompiled for your computer, from your own copy of the game", 36, 58, 15, regular, ui::dim);
  double vw = ui::width(f, version(), 13, mono);
  ui::text(f, version(), 864 - vw, 26, 13, mono, ui::dim);

  {
    std::lock_guard<std::mutex> lock(mu);
    if (!newTag.empty()) {
      std::string label = newTag + " is out: download";
      double lw = ui::width(f, label, 15, regular);
      ui::button(f, 864 - (lw + 32), 50, lw + 32, 30, label, false, true, [this] {
        std::string url;
        {
          std::lock_guard<std::mutex> l(mu);
          url = newURL;
        }
        if (releasePageAllowed(url)) open(url);
      });
    }
    if (allGames && scr != scrPick && scr != scrWork) {
      ui::button(f, 734, 50, 130, 30, "All games", false, true, [this] { toPicker(); });
    }
    switch (scr) {
      case scrStart:
        drawStart(f);
        break;
      case scrWork:
        drawWork(f);
        break;
      case scrDone:
        drawDone(f);
        break;
      case scrFail:
        drawFail(f);
        break;
      case scrChoose:
        drawChoose(f);
        break;
      case scrPick:
        drawPick(f);
        break;
      default:
        break;
    }
  }

  if (!msg.empty()) ui::text(f, ui::fit(f, msg, 14, regular, 828), 36, 548, 14, regular, ui::warn);
  cairo_destroy(cr);
  cairo_surface_flush(dst);
  if (!shots.empty() && frame % 8 == 7) saveShot(dst);
}

// ---- Start and choose ----------------------------------------------------------------------------------

void App::drawStart(ui::Frame& f) {
  bool ready = m.isGame(st.Game);
  ui::card(f, 120, 120, "YOUR GAME");
  if (ready) {
    ui::dot(f, 62, 167, ui::good);
    ui::text(f, found, 76, 156, 17, bold, ui::ink);
    ui::text(f, ui::fit(f, st.Game, 13, mono, 600), 56, 190, 13, mono, ui::dim);
  } else {
    ui::dot(f, 62, 167, ui::warn);
    ui::text(f, m.Game.Name + " was not found yet", 76, 156, 17, bold, ui::ink);
    ui::text(f, "Choose the folder it is installed in: the one with " + m.filesText() + ".", 56, 190, 14,
             regular, ui::dim);
  }
  ui::button(f, 674, 162, 170, 40, "Choose folder\u2026", false, true, [this] { chooseGame(); });

  ui::card(f, 256, 100, "WHERE TO BUILD IT");
  ui::text(f, ui::fit(f, repoDir(), 13, mono, 600), 56, 296, 13, mono, ui::ink);
  ui::text(f, "The build stays here; your game folder is not changed.", 56, 320, 14, regular, ui::dim);
  ui::button(f, 674, 288, 170, 40, "Change\u2026", false, true, [this] { chooseRoot(); });

  auto note = ui::wrap(f, manifest::perOS(m.Note), 15, regular, 828);
  for (size_t i = 0; i < note.size(); i++) ui::text(f, note[i], 36, 376 + 22.0 * i, 15, regular, ui::dim);
  ui::text(f, "Nothing from the game is downloaded or shared.", 36, 506, 13, regular, ui::dim);

  if (!m.Choices.empty()) {
    ui::button(f, 634, 478, 230, 54, "Choose what to build", true, ready, [this] { show(*this, scrChoose); });
  } else {
    ui::button(f, 634, 478, 230, 54, "Build my kiln", true, ready, [this] { build(); });
  }
}

void App::drawChoose(ui::Frame& f) {
  ui::text(f, "What to build", 36, 116, 24, bold, ui::ink);
  ui::text(f, "Tick what you want. Each downloads its own toolchain the first time, so fewer is faster.", 36,
           150, 14, regular, ui::dim);
  const std::vector<std::string> noneTicked;
  const std::vector<std::string>& ticked = st.Picked ? *st.Picked : noneTicked;
  for (size_t i = 0; i < m.Choices.size(); i++) {
    const manifest::Choice& c = m.Choices[i];
    double x = 36 + double(i % 3) * 277, y = 180 + double(i / 3) * 64;
    bool on = std::find(ticked.begin(), ticked.end(), c.ID) != ticked.end();
    ui::Rect r = ui::targetRect(x, y, 266, 56);
    bool over = r.contains(f.px, f.py);
    ui::round(f, x, y, 266, 56, 8, over ? ui::lighten(ui::panel, 12) : ui::panel);
    if (over) hover = true;
    double bx = x + 14, by = y + 17;
    if (on) {
      ui::round(f, bx, by, 22, 22, 5, f.accent);
      ui::segment(f, bx + 5, by + 11, bx + 10, by + 16, 2.5, ui::white);
      ui::segment(f, bx + 10, by + 16, bx + 17, by + 6, 2.5, ui::white);
    } else {
      ui::round(f, bx, by, 22, 22, 5, ui::edge);
    }
    if (!c.Note.empty()) {
      ui::text(f, ui::fit(f, c.Label, 16, bold, 206), x + 48, y + 10, 16, bold, ui::ink);
      ui::text(f, ui::fit(f, c.Note, 12, regular, 206), x + 48, y + 32, 12, regular, ui::dim);
    } else {
      ui::text(f, ui::fit(f, c.Label, 16, bold, 206), x + 48, y + 18, 16, bold, ui::ink);
    }
    nextHits.push_back({r, [this, id = c.ID] { toggle(id); }});
  }

  size_t n = m.picked(ticked).size();
  bool all = n == m.Choices.size();
  ui::button(f, 36, 518, 160, 40, "Back", false, true, [this] { show(*this, scrStart); });
  ui::button(f, 208, 518, 160, 40, all ? "Select none" : "Select all", false, true, [this, all] {
    st.Picked = std::nullopt;
    if (all) return;
    st.Picked.emplace();
    for (const manifest::Choice& c : m.Choices) st.Picked->push_back(c.ID);
  });
  ui::button(f, 664, 510, 200, 54, n > 0 ? strf("Build %zu", n) : "Build", true, n > 0, [this] { build(); });
}

void App::toggle(const std::string& id) {
  if (!st.Picked) st.Picked.emplace();
  auto& ids = *st.Picked;
  auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) {
    ids.push_back(id);
  } else {
    ids.erase(it);  // an emptied list stays a list
  }
}

// ---- Work, done and fail -------------------------------------------------------------------------------

void App::drawWork(ui::Frame& f) {
  ui::text(f, "Building your kiln", 36, 120, 24, bold, ui::ink);
  std::string line = con.steps > 0 ? strf("Step %lld of %lld:  %s", (long long)con.step, (long long)con.steps,
                                          con.stepText.c_str())
                                   : con.stepText;
  ui::text(f, ui::fit(f, line, 16, regular, 828), 36, 162, 16, regular, ui::ink);

  double fraction = con.steps <= 0 ? 0.02 : std::max(0.02, double(con.step - 1) / double(con.steps));
  ui::round(f, 36, 196, 828, 14, 7, ui::panel);
  double bw = fraction * 828;
  ui::round(f, 36, 196, bw, 14, 7, f.accent);
  double left = 36 + (double(frame % 90) / 90) * bw;
  ui::round(f, left, 196, std::min(60.0, bw), 14, 7, ui::lighten(f.accent, 50));

  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  ui::text(
      f,
      build::formatDuration(int64_t(elapsed)) + " so far. The first build is long; you can leave it running.",
      36, 222, 14, regular, ui::dim);

  if (details) {
    ui::round(f, 36, 256, 828, 250, 8, ui::consoleBox);
    size_t first = con.lines.size() > 14 ? con.lines.size() - 14 : 0;
    for (size_t i = first; i < con.lines.size(); i++) {
      ui::text(f, ui::fit(f, con.lines[i], 12, mono, 796), 52, 268 + 16.5 * double(i - first), 12, mono,
               ui::dim);
    }
  }
  ui::button(f, 36, 518, 160, 40, details ? "Hide details" : "Show details", false, true,
             [this] { details = !details; });
  ui::button(f, 704, 518, 160, 40, "Cancel", false, true, [this] { cancel(); });
}

std::string App::playLabel(const std::string& p) {
  std::string n = baseName(p);
  std::string_view ext = extension(p);
  if (endsWith(n, ext)) n.resize(n.size() - ext.size());
  if (endsWith(n, "(kiln)")) n.resize(n.size() - 6);
  return "Play " + ui::trimSpace(n);
}

void App::drawDone(ui::Frame& f) {
  ui::text(f, "Ready to play", 36, 120, 24, bold, ui::ink);
  ui::text(f, ui::fit(f, "Built in " + repoDir(), 14, regular, 828), 36, 156, 14, regular, ui::dim);
  for (size_t i = 0; i < launchers.size(); i++) {
    const std::string& p = launchers[i];
    ui::button(f, 36, 196 + 72.0 * i, 420, 58, playLabel(p), true, true, [this, p] { play(p); });
  }
  ui::button(f, 614, 196, 250, 42, "Add shortcuts to the desktop", false, true, [this] { desktop(); });
  ui::button(f, 614, 250, 250, 42, "Open the build folder", false, true, [this] { open(repoDir()); });
  bool update = !st.Built.empty() && st.Built != commit();
  ui::button(f, 614, 304, 250, 42, update ? "Update to this version" : "Rebuild", false, true,
             [this] { show(*this, scrStart); });
  ui::text(f, "In the game: F11 is fullscreen, F12 changes the scaling.", 36, 506, 14, regular, ui::dim);
}

void App::drawFail(ui::Frame& f) {
  ui::text(f, "The build stopped", 36, 120, 24, bold, ui::bad);
  auto why = ui::wrap(f, reason, 16, regular, 828);
  for (size_t j = 0; j < why.size(); j++) ui::text(f, why[j], 36, 160 + 24.0 * j, 16, regular, ui::ink);
  double y = 160 + 24.0 * double(why.size());

  // The last 12 non-blank lines, oldest first, without trailing spaces.
  std::vector<std::string> tail;
  for (auto it = con.lines.rbegin(); it != con.lines.rend() && tail.size() < 12; ++it) {
    std::string_view l = *it;
    while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
    if (ui::trimSpace(l).empty()) continue;
    tail.emplace_back(l);
  }
  std::reverse(tail.begin(), tail.end());

  // A reason long enough to push the box past its bottom leaves no box and no tail.
  double top = std::max(220.0, y + 8);
  if (506 - top > 0) {
    ui::round(f, 36, top, 828, 506 - top, 8, ui::consoleBox);
    for (size_t i = 0; i < tail.size(); i++) {
      double ty = top + 12 + 16.5 * double(i);
      if (ty >= 490) break;
      ui::text(f, ui::fit(f, tail[i], 12, mono, 796), 52, ty, 12, mono, ui::dim);
    }
  }

  ui::button(f, 36, 518, 160, 40, "Back", false, true, [this] { show(*this, scrStart); });
  ui::button(f, 208, 518, 160, 40, "Open the log", false, !logPath.empty(), [this] { open(logPath); });
  ui::button(f, 664, 518, 200, 40, "Try again", true, true, [this] { build(); });
}

}  // namespace kiln::app

// The frame and the five pages, painted from the view of the tick (view.h) and nothing else: drawFrame,
// then drawStart, drawChoose, drawWork, drawDone and drawFail (drawPick lives with the picker). Every
// position is in logical pixels of the 900 by 580 design; the ui primitives multiply by k.
//
//   drawFrame  background, header band, title, tagline, version, update notice, "All games", the page,
//              message line, focus ring
//   drawStart  where the game is, where it is built, the note, the main button
//   drawChoose the grid of tickable choice cards and the build button
//   drawWork   step, progress bar, elapsed time, console box, details toggle, cancel
//   drawDone   one Play button per launcher, shortcuts, build folder, rebuild
//   drawFail   reason, the tail of the output, back, log, try again
#include "app/screens.h"

#include <utf8proc.h>

#include <algorithm>

#include "app/program_info.h"
#include "console/console.h"
#include "sys/path.h"
#include "sys/strings.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/utf8.h"

namespace kiln::app {

using ui::bold;
using ui::mono;
using ui::regular;

namespace {

// Marks the target the last button registered (none when it was drawn disabled) for the keyboard.
void mark(ui::Frame& f, size_t before, ui::Hit::Role role) {
  if (f.hits && f.hits->size() > before) f.hits->back().role = role;
}

std::function<void()> on(const Press& press, Action::Kind kind, std::string arg = {}) {
  return onPress(press, Action{kind, std::move(arg)});
}

using K = Action::Kind;

// Whether code point c breaks or reorders a line when drawn: C0 and C1 controls (line breaks, ESC),
// the line and paragraph separators, and the bidirectional embeddings, overrides and isolates.
bool breaksTheLine(utf8proc_int32_t c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

// A label from outside (a manifest's title, a release tag) as one line: every code point that would
// break or reorder it becomes a space; bytes that are not UTF-8 stay as they are for the shaper.
std::string oneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(s.size());
  while (left > 0) {
    utf8proc_int32_t c = -1;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) n = 1;
    if (c >= 0 && breaksTheLine(c)) {
      out += ' ';
    } else {
      out.append(reinterpret_cast<const char*>(p), size_t(n));
    }
    p += n;
    left -= n;
  }
  return out;
}

const char* const tagline = "Recompiled for your computer, from your own copy of the game";

}  // namespace

// ---- Frame ---------------------------------------------------------------------------------------------

void drawFrame(ui::Frame& f, const View& v, int64_t frame, PickLayer& pickLayer, const Press& press) {
  cairo_set_source_rgba(f.cr, ui::bg.r / 255.0, ui::bg.g / 255.0, ui::bg.b / 255.0, 1);
  cairo_paint(f.cr);
  ui::rect(f, 0, 0, 900, 96, ui::headerBand);
  ui::rect(f, 0, 92, 900, 4, v.accent);
  // Every header label is one line inside its own box: the version at the right margin, the title from
  // the left margin up to 24 px before the version, the update notice right of the tagline.
  std::string shownVersion = ui::fit(f, oneLine(version()), 13, mono, 240);
  double vw = ui::width(f, shownVersion, 13, mono);
  std::string title =
      ui::fit(f, oneLine(v.title.empty() ? "quillon kilns" : v.title), 28, bold, 864 - vw - 24 - 36);
  ui::text(f, title, 36, 20, 28, bold, ui::ink);
  ui::text(f, tagline, 36, 58, 15, regular, ui::dim);
  ui::text(f, shownVersion, 864 - vw, 26, 13, mono, ui::dim);

  if (!v.newTag.empty()) {
    const std::string out = " is out: download";
    double room = 864 - (36 + ui::width(f, tagline, 15, regular) + 16) - 32 - ui::width(f, out, 15, regular);
    std::string label = ui::fit(f, oneLine(v.newTag), 15, regular, room) + out;
    double lw = ui::width(f, label, 15, regular);
    ui::button(f, 864 - (lw + 32), 50, lw + 32, 30, label, false, true, on(press, K::openRelease));
  }
  if (v.allGames && v.page != Page::pick && v.page != Page::work) {
    ui::button(f, 734, 50, 130, 30, "All games", false, true, on(press, K::allGames));
  }
  switch (v.page) {
    case Page::start:
      drawStart(f, v, press);
      break;
    case Page::work:
      drawWork(f, v, frame, press);
      break;
    case Page::done:
      drawDone(f, v, press);
      break;
    case Page::fail:
      drawFail(f, v, press);
      break;
    case Page::choose:
      drawChoose(f, v, press);
      break;
    case Page::pick:
      drawPick(f, v, pickLayer, press);
      break;
    default:
      break;
  }

  if (!v.msg.empty()) ui::text(f, ui::fit(f, v.msg, 14, regular, 828), 36, 548, 14, regular, ui::warn);
  // The ring goes around the focused target as this frame registered it (none when it is gone), with a
  // gap of 2 so that it stands apart from a button of the same accent colour.
  if (v.ring && f.hits &&
      std::any_of(f.hits->begin(), f.hits->end(), [&](const ui::Hit& h) { return h.r == *v.ring; })) {
    const ui::Rect& r = *v.ring;
    ui::ring(f, r.minX - 2, r.minY - 2, r.maxX - r.minX + 4, r.maxY - r.minY + 4, 10, 2, v.accent);
  }
}

// ---- Start and choose ----------------------------------------------------------------------------------

void drawStart(ui::Frame& f, const View& v, const Press& press) {
  ui::card(f, 120, 120, "YOUR GAME");
  if (v.gameReady) {
    ui::dot(f, 62, 167, ui::good);
    ui::text(f, v.found, 76, 156, 17, bold, ui::ink);
    ui::text(f, ui::fit(f, v.gameDir, 13, mono, 600), 56, 190, 13, mono, ui::dim);
  } else {
    ui::dot(f, 62, 167, ui::warn);
    ui::text(f, v.gameName + " was not found yet", 76, 156, 17, bold, ui::ink);
    ui::text(f, "Choose the folder it is installed in: the one with " + v.filesText + ".", 56, 190, 14,
             regular, ui::dim);
  }
  ui::button(f, 674, 162, 170, 40, "Choose folder\u2026", false, true, on(press, K::chooseGame));

  ui::card(f, 256, 100, "WHERE TO BUILD IT");
  ui::text(f, ui::fit(f, v.repoDir, 13, mono, 600), 56, 296, 13, mono, ui::ink);
  ui::text(f, "The build stays here; your game folder is not changed.", 56, 320, 14, regular, ui::dim);
  ui::button(f, 674, 288, 170, 40, "Change\u2026", false, true, on(press, K::chooseRoot));

  auto note = ui::wrap(f, v.note, 15, regular, 828);
  for (size_t i = 0; i < note.size(); i++) ui::text(f, note[i], 36, 376 + 22.0 * i, 15, regular, ui::dim);
  ui::text(f, "Nothing from the game is downloaded or shared.", 36, 506, 13, regular, ui::dim);

  size_t before = f.hits ? f.hits->size() : 0;
  if (v.hasChoices) {
    ui::button(f, 634, 478, 230, 54, "Choose what to build", true, v.gameReady, on(press, K::showChoose));
  } else {
    // While a cancelled run still ends, the message line says why the button is off.
    ui::button(f, 634, 478, 230, 54, "Build my kiln", true, v.gameReady && !v.stopping, on(press, K::build));
  }
  mark(f, before, ui::Hit::Role::main);
}

void drawChoose(ui::Frame& f, const View& v, const Press& press) {
  ui::text(f, "What to build", 36, 116, 24, bold, ui::ink);
  ui::text(f, "Tick what you want. Each downloads its own toolchain the first time, so fewer is faster.", 36,
           150, 14, regular, ui::dim);
  for (size_t i = 0; i < v.choices.size(); i++) {
    const View::Choice& c = v.choices[i];
    double x = 36 + double(i % 3) * 277, y = 180 + double(i / 3) * 64;
    ui::Rect r = ui::targetRect(x, y, 266, 56);
    bool over = r.contains(f.px, f.py);
    ui::round(f, x, y, 266, 56, 8, over ? ui::lighten(ui::panel, 12) : ui::panel);
    if (over && f.hover) *f.hover = true;
    double bx = x + 14, by = y + 17;
    if (c.ticked) {
      ui::round(f, bx, by, 22, 22, 5, f.accent);
      ui::segment(f, bx + 5, by + 11, bx + 10, by + 16, 2.5, ui::white);
      ui::segment(f, bx + 10, by + 16, bx + 17, by + 6, 2.5, ui::white);
    } else {
      ui::round(f, bx, by, 22, 22, 5, ui::edge);
    }
    if (!c.note.empty()) {
      ui::text(f, ui::fit(f, c.label, 16, bold, 206), x + 48, y + 10, 16, bold, ui::ink);
      ui::text(f, ui::fit(f, c.note, 12, regular, 206), x + 48, y + 32, 12, regular, ui::dim);
    } else {
      ui::text(f, ui::fit(f, c.label, 16, bold, 206), x + 48, y + 18, 16, bold, ui::ink);
    }
    if (f.hits) f.hits->push_back({r, on(press, K::toggle, c.id)});
  }

  size_t n = v.picked;
  bool all = n == v.choices.size();
  size_t before = f.hits ? f.hits->size() : 0;
  ui::button(f, 36, 518, 160, 40, "Back", false, true, on(press, K::showStart));
  mark(f, before, ui::Hit::Role::back);
  ui::button(f, 208, 518, 160, 40, all ? "Select none" : "Select all", false, true,
             on(press, all ? K::selectNone : K::selectAll));
  before = f.hits ? f.hits->size() : 0;
  ui::button(f, 664, 510, 200, 54, n > 0 ? strf("Build %zu", n) : "Build", true, n > 0 && !v.stopping,
             on(press, K::build));
  mark(f, before, ui::Hit::Role::main);
}

// ---- Work, done and fail -------------------------------------------------------------------------------

void drawWork(ui::Frame& f, const View& v, int64_t frame, const Press& press) {
  ui::text(f, "Building your kiln", 36, 120, 24, bold, ui::ink);
  std::string line =
      v.steps > 0 ? strf("Step %lld of %lld:  %s", (long long)v.step, (long long)v.steps, v.stepText.c_str())
                  : v.stepText;
  ui::text(f, ui::fit(f, line, 16, regular, 828), 36, 162, 16, regular, ui::ink);

  double fraction = v.steps <= 0 ? 0.02 : std::max(0.02, double(v.step - 1) / double(v.steps));
  ui::round(f, 36, 196, 828, 14, 7, ui::panel);
  double bw = fraction * 828;
  ui::round(f, 36, 196, bw, 14, 7, f.accent);
  double left = 36 + (double(frame % 90) / 90) * bw;  // the one value not in the view: it moves every tick
  ui::round(f, left, 196, std::min(60.0, bw), 14, 7, ui::lighten(f.accent, 50));

  ui::text(f,
           console::formatDuration(int64_t(v.elapsed)) +
               " so far. The first build is long; you can leave it running.",
           36, 222, 14, regular, ui::dim);

  if (v.details) {
    ui::round(f, 36, 256, 828, 250, 8, ui::consoleBox);
    for (size_t i = 0; i < v.console.size(); i++) {
      ui::text(f, ui::fit(f, v.console[i], 12, mono, 796), 52, 268 + 16.5 * double(i), 12, mono, ui::dim);
    }
  }
  ui::button(f, 36, 518, 160, 40, v.details ? "Hide details" : "Show details", false, true,
             on(press, K::details));
  ui::button(f, 704, 518, 160, 40, "Cancel", false, true, on(press, K::cancel));
}

std::string playLabel(const std::string& p) {
  std::string n(sys::lastElement(p));
  n.resize(n.size() - sys::extension(n).size());
  if (endsWith(n, "(kiln)")) n.resize(n.size() - 6);
  return "Play " + ui::trimSpace(n);
}

void drawDone(ui::Frame& f, const View& v, const Press& press) {
  ui::text(f, "Ready to play", 36, 120, 24, bold, ui::ink);
  ui::text(f, ui::fit(f, "Built in " + v.repoDir, 14, regular, 828), 36, 156, 14, regular, ui::dim);
  for (size_t i = 0; i < v.launchers.size(); i++) {
    const std::string& p = v.launchers[i];
    size_t before = f.hits ? f.hits->size() : 0;
    ui::button(f, 36, 196 + 72.0 * i, 420, 58, playLabel(p), true, true, on(press, K::play, p));
    if (i == 0) mark(f, before, ui::Hit::Role::main);
  }
  ui::button(f, 614, 196, 250, 42, "Add shortcuts to the desktop", false, true, on(press, K::desktop));
  ui::button(f, 614, 250, 250, 42, "Open the build folder", false, true, on(press, K::openRoot));
  ui::button(f, 614, 304, 250, 42, v.update ? "Update to this version" : "Rebuild", false, true,
             on(press, K::showStart));
  ui::text(f, "In the game: F11 is fullscreen, F12 changes the scaling.", 36, 506, 14, regular, ui::dim);
}

void drawFail(ui::Frame& f, const View& v, const Press& press) {
  ui::text(f, "The build stopped", 36, 120, 24, bold, ui::bad);
  auto why = ui::wrap(f, v.reason, 16, regular, 828);
  for (size_t j = 0; j < why.size(); j++) ui::text(f, why[j], 36, 160 + 24.0 * j, 16, regular, ui::ink);
  double y = 160 + 24.0 * double(why.size());

  // A reason long enough to push the box past its bottom leaves no box and no tail.
  double top = std::max(220.0, y + 8);
  if (506 - top > 0) {
    ui::round(f, 36, top, 828, 506 - top, 8, ui::consoleBox);
    for (size_t i = 0; i < v.tail.size(); i++) {
      double ty = top + 12 + 16.5 * double(i);
      if (ty >= 490) break;
      ui::text(f, ui::fit(f, v.tail[i], 12, mono, 796), 52, ty, 12, mono, ui::dim);
    }
  }

  size_t before = f.hits ? f.hits->size() : 0;
  ui::button(f, 36, 518, 160, 40, "Back", false, true, on(press, K::showStart));
  mark(f, before, ui::Hit::Role::back);
  ui::button(f, 208, 518, 160, 40, "Open the log", false, v.hasLog, on(press, K::openLog));
  before = f.hits ? f.hits->size() : 0;
  ui::button(f, 664, 518, 200, 40, "Try again", true, true, on(press, K::build));
  mark(f, before, ui::Hit::Role::main);
}

}  // namespace kiln::app

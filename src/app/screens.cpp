// The frame and the five pages, painted from the view of the tick (view.h) and nothing else: drawFrame,
// then drawStart, drawChoose, drawWork, drawDone and drawFail (drawPick lives with the picker). Every
// position is in logical pixels of the 900 by 580 design; the ui primitives multiply by k.
//
//   drawFrame  background, header band, title, tagline, version, update notice, "All games", the page,
//              message line, focus ring, tooltip
//   drawStart  where the game is, where it is built, the note, the main button
//   drawChoose the grid of tickable choice cards and the build button
//   drawWork   step or download, progress bar, time so far and left, console box, details toggle, cancel
//              (or the question whether to stop)
//   drawDone   the main Play button, the others as big buttons or a scrolling list, shortcuts, build
//              folder, rebuild
//   drawFail   reason, the end of the output, back, log, copy details, try again
//
// Every text is fitted to its box: titles, notes, labels and names end in "…" (ui/fit_text.h), paths
// keep their middle (ui::fit); a shortened text leaves its whole text in the frame's tips, and the
// tooltip shows it for the place under the pointer or the focused target.
#include "app/screens.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>

#include "app/program_info.h"
#include "console/console.h"
#include "sys/path.h"
#include "sys/strings.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/fit_text.h"
#include "ui/tooltip.h"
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

// Puts the targets registered since `before` in keyboard group g (ui::Hit: a column of the page's order).
void group(ui::Frame& f, size_t before, int g) {
  if (!f.hits) return;
  for (size_t i = before; i < f.hits->size(); i++) (*f.hits)[i].group = g;
}
// The header's targets come after the page's.
constexpr int headerGroup = 9;
// Gives the target the last button registered (none when it was drawn disabled) a kind and the whole
// name a shortened label stands for, for assistive technology.
void describe(ui::Frame& f, size_t before, ui::Hit::Kind kind, const std::string& name) {
  if (f.hits && f.hits->size() > before) {
    f.hits->back().kind = kind;
    f.hits->back().name = name;
  }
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

// One line of s fitted to w from (x, y); a shortened line leaves its box and s in the frame's tips.
void line(ui::Frame& f, std::string_view s, double x, double y, double size, int kind, ui::Color c,
          double w) {
  ui::Fitted t = ui::fitEnd(f, s, size, kind, w);
  ui::text(f, t.text, x, y, size, kind, c);
  if (t.shortened && f.tips) f.tips->push_back({ui::targetRect(x, y, w, 1.25 * size), std::string(s)});
}

// s wrapped to w in at most maxLines lines `step` apart from (x, y), the last ending in "…" when more
// were needed (then the box and s go to the tips). Gives the number of lines drawn.
size_t lines(ui::Frame& f, std::string_view s, double x, double y, double size, int kind, ui::Color c,
             double w, size_t maxLines, double step) {
  if (s.empty()) return 0;
  ui::Wrapped got = ui::wrapAtMost(f, s, size, kind, w, maxLines);
  for (size_t i = 0; i < got.lines.size(); i++)
    ui::text(f, got.lines[i], x, y + step * double(i), size, kind, c);
  if (got.shortened && f.tips) {
    double h = step * double(got.lines.size() - 1) + 1.25 * size;
    f.tips->push_back({ui::targetRect(x, y, w, h), std::string(s)});
  }
  return got.lines.size();
}

ui::Color toneColor(Tone t) {
  switch (t) {
    case Tone::note:
      return ui::ink;
    case Tone::done:
      return ui::good;
    case Tone::warning:
      return ui::warn;
    case Tone::failure:
      return ui::bad;
  }
  return ui::warn;
}

// The message: beside the buttons on the done page, else on its own row above the buttons.
void drawMessage(ui::Frame& f, const View& v) {
  if (v.msg.empty()) return;
  ui::Color c = toneColor(v.msgTone);
  if (v.page == Page::done) {
    const ui::Rect& r = doneMessage;
    lines(f, v.msg, r.minX, r.minY, 14, regular, c, r.maxX - r.minX, 6, 18);
    return;
  }
  double top = v.page == Page::start ? startMessageTop : v.page == Page::pick ? pickMessageTop : messageTop;
  line(f, v.msg, 36, top, 14, regular, c, 828);
}

// The tip for the focused target, else for the place under the pointer; drawn over everything.
void drawTip(ui::Frame& f, const View& v, const std::vector<ui::Tip>& tips) {
  const ui::Tip* shown = nullptr;
  for (const ui::Tip& t : tips) {
    if (v.ring && t.r == *v.ring) {
      shown = &t;
      break;
    }
    if (!shown && t.r.contains(v.px, v.py)) shown = &t;
  }
  if (shown) ui::tooltip(f, shown->text, shown->r, {0, 0, 900, 580});
}

}  // namespace

// ---- Frame ---------------------------------------------------------------------------------------------

void drawFrame(ui::Frame& outer, const View& v, int64_t frame, PickLayer& pickLayer, const Press& press) {
  std::vector<ui::Tip> tips;
  ui::Frame f = outer;
  f.tips = &tips;
  cairo_set_source_rgba(f.cr, ui::bg.r / 255.0, ui::bg.g / 255.0, ui::bg.b / 255.0, 1);
  cairo_paint(f.cr);
  ui::rect(f, 0, 0, 900, 96, ui::headerBand);
  ui::rect(f, 0, 92, 900, 4, v.accent);
  // Every header label is one line inside its own box: the version at the right margin, the title from
  // the left margin up to 24 px before the version and above the buttons, the update notice right of
  // the tagline and left of "All games".
  std::string shownVersion = ui::fit(f, oneLine(version()), 13, mono, 240);
  double vw = ui::width(f, shownVersion, 13, mono);
  line(f, oneLine(v.title.empty() ? "quillon kilns" : v.title), 36, 14, 28, bold, ui::ink,
       864 - vw - 24 - 36);
  bool allGames = v.allGames && v.page != Page::pick && v.page != Page::work;
  const double noticeEnd = allGames ? 734 - 12 : 864;
  ui::text(f, tagline, 36, 58, 15, regular, ui::dim);
  ui::text(f, shownVersion, 864 - vw, 26, 13, mono, ui::dim);

  size_t headerStart = f.hits ? f.hits->size() : 0;
  if (!v.newTag.empty()) {
    const std::string out = " is out: download";
    double room =
        noticeEnd - (36 + ui::width(f, tagline, 15, regular) + 16) - 32 - ui::width(f, out, 15, regular);
    std::string tag = oneLine(v.newTag);
    ui::Fitted shown = ui::fitEnd(f, tag, 15, regular, room);
    std::string label = shown.text + out;
    double lw = ui::width(f, label, 15, regular);
    size_t before = f.hits ? f.hits->size() : 0;
    ui::Drawn d =
        ui::button(f, noticeEnd - (lw + 32), 50, lw + 32, 30, label, false, true, on(press, K::openRelease));
    if (shown.shortened) tips.push_back({d.r, tag + out});
    describe(f, before, ui::Hit::Kind::link, tag + out);
  }
  if (allGames) {
    ui::button(f, 734, 50, 130, 30, "All games", false, true, on(press, K::allGames));
  }
  group(f, headerStart, headerGroup);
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

  drawMessage(f, v);
  // The ring goes around the focused target as this frame registered it (none when it is gone or out of
  // its list's view), found by its name when it has one, with a gap of 2 so that it stands apart from a
  // button of the same accent colour.
  if (v.ring && f.hits) {
    auto it = std::find_if(f.hits->begin(), f.hits->end(), [&](const ui::Hit& h) {
      return v.ringId.empty() ? h.r == *v.ring && h.id.empty() : h.id == v.ringId;
    });
    if (it != f.hits->end() && !it->hidden) {
      const ui::Rect& r = it->r;
      ui::ring(f, r.minX - 2, r.minY - 2, r.maxX - r.minX + 4, r.maxY - r.minY + 4, 10, 2, v.accent);
    }
  }
  drawTip(f, v, tips);
}

// ---- Start and choose ----------------------------------------------------------------------------------

void drawStart(ui::Frame& f, const View& v, const Press& press) {
  // The card's texts end 16 px before its buttons.
  const double textRoom = 674 - 16 - 76, belowRoom = 674 - 16 - 56;
  ui::card(f, 120, 120, "YOUR GAME");
  if (v.gameReady) {
    ui::dot(f, 62, 167, ui::good);
    line(f, v.found, 76, 156, 17, bold, ui::ink, textRoom);
    ui::text(f, ui::fit(f, v.gameDir, 13, mono, belowRoom), 56, 190, 13, mono, ui::dim);
  } else {
    ui::dot(f, 62, 167, ui::warn);
    line(f, v.gameName + " was not found yet", 76, 156, 17, bold, ui::ink, textRoom);
    lines(f, "Choose the folder it is installed in: the one with " + v.filesText + ".", 56, 186, 14, regular,
          ui::dim, belowRoom, 2, 18);
  }
  ui::button(f, 674, 162, 170, 40, "Choose folder\u2026", false, true, on(press, K::chooseGame));

  ui::card(f, 256, 100, "WHERE TO BUILD IT");
  ui::text(f, ui::fit(f, v.repoDir, 13, mono, belowRoom), 56, 296, 13, mono, ui::ink);
  // The drive's free space after the sentence, in the warning colour when a build needs more. The
  // sentence is shortened only when both do not fit, and then to no less than half the room.
  const std::string stays = "The build stays here; your game folder is not changed.";
  if (v.space.empty()) {
    line(f, stays, 56, 320, 14, regular, ui::dim, belowRoom);
  } else {
    double spaceWidth = ui::width(f, v.space, 14, v.spaceShort ? bold : regular);
    double after =
        std::min(ui::width(f, stays, 14, regular), std::max(belowRoom / 2, belowRoom - 8 - spaceWidth));
    line(f, stays, 56, 320, 14, regular, ui::dim, after);
    double x = 56 + after + 8;
    line(f, v.space, x, 320, 14, v.spaceShort ? bold : regular, v.spaceShort ? ui::warn : ui::dim,
         56 + belowRoom - x);
  }
  ui::button(f, 674, 288, 170, 40, "Change\u2026", false, true, on(press, K::chooseRoot));

  // Three lines of note end above the message line; a system the game does not build on is said there.
  if (v.noSetup.empty()) {
    lines(f, v.note, 36, 376, 15, regular, ui::dim, 828, 3, 22);
  } else {
    lines(f, v.noSetup, 36, 376, 15, bold, ui::warn, 828, 3, 22);
  }
  ui::text(f, "Nothing from the game is downloaded or shared.", 36, 506, 13, regular, ui::dim);

  size_t before = f.hits ? f.hits->size() : 0;
  if (v.hasChoices) {
    ui::button(f, 634, 478, 230, 54, "Choose what to build", true, v.gameReady, on(press, K::showChoose));
  } else {
    // While a cancelled run still ends, the message line says why the button is off.
    // Too little free space warns in the button's colour; the build may still be started (the space
    // may be freed meanwhile, or the estimate be high).
    ui::Color accent = f.accent;
    if (v.spaceShort) f.accent = ui::warn;
    ui::button(f, 634, 478, 230, 54, "Build my kiln", true, v.gameReady && !v.stopping && v.noSetup.empty(),
               on(press, K::build));
    f.accent = accent;
  }
  mark(f, before, ui::Hit::Role::main);
}

void drawChoose(ui::Frame& f, const View& v, const Press& press) {
  ui::text(f, "What to build", 36, 116, 24, bold, ui::ink);
  if (v.noSetup.empty()) {
    line(f, "Tick what you want. Each downloads its own toolchain the first time, so fewer is faster.", 36,
         150, 14, regular, ui::dim, 828);
  } else {
    line(f, v.noSetup, 36, 150, 14, bold, ui::warn, 828);
  }
  for (size_t i = 0; i < v.choices.size(); i++) {
    const View::Choice& c = v.choices[i];
    double x = 36 + double(i % 3) * 277, y = 180 + double(i / 3) * 64;
    ui::Rect r = ui::targetRect(x, y, 266, 56);
    bool over = r.contains(f.px, f.py);
    ui::round(f, x, y, 266, 56, 8, over ? ui::lighten(ui::panel, 12) : ui::panel);
    if (over && f.hover) *f.hover = true;
    ui::checkbox(f, x + 14, y + 17, 22, c.ticked);
    ui::Fitted label = ui::fitEnd(f, c.label, 16, bold, 206);
    ui::Fitted note = ui::fitEnd(f, c.note, 12, regular, 206);
    if (!c.note.empty()) {
      ui::text(f, label.text, x + 48, y + 10, 16, bold, ui::ink);
      ui::text(f, note.text, x + 48, y + 32, 12, regular, ui::dim);
    } else {
      ui::text(f, label.text, x + 48, y + 18, 16, bold, ui::ink);
    }
    if ((label.shortened || note.shortened) && f.tips) {
      f.tips->push_back({r, c.note.empty() ? c.label : c.label + "\n" + c.note});
    }
    if (f.hits) {
      f.hits->push_back({r, on(press, K::toggle, c.id)});
      f.hits->back().kind = ui::Hit::Kind::checkBox;
      f.hits->back().name = c.note.empty() ? c.label : c.label + ", " + c.note;
      f.hits->back().checked = c.ticked;
    }
  }

  size_t n = v.picked;
  bool all = n == v.choices.size();
  size_t before = f.hits ? f.hits->size() : 0;
  ui::button(f, 36, 518, 160, 40, "Back", false, true, on(press, K::showStart));
  mark(f, before, ui::Hit::Role::back);
  ui::button(f, 208, 518, 160, 40, all ? "Select none" : "Select all", false, true,
             on(press, all ? K::selectNone : K::selectAll));
  before = f.hits ? f.hits->size() : 0;
  ui::button(f, 664, 510, 200, 54, n > 0 ? strf("Build %zu", n) : "Build", true,
             n > 0 && !v.stopping && v.noSetup.empty(), on(press, K::build));
  mark(f, before, ui::Hit::Role::main);
}

// ---- Work, done and fail -------------------------------------------------------------------------------

namespace {

// The work page's console: its last lines and, while the setup runs, a target that takes the keys for
// it and a cursor after the last line, where the setup waits (filled while the console has the focus).
void drawConsole(ui::Frame& f, const View& v, const Press& press) {
  const double boxH = messageTop - 4 - 256;
  ui::round(f, 36, 256, 828, boxH, 8, ui::consoleBox);
  std::string last;
  for (size_t i = 0; i < v.console.size(); i++) {
    std::string shown = ui::fit(f, v.console[i], 12, mono, 796);
    ui::text(f, shown, 52, 264 + 15.5 * double(i), 12, mono, ui::dim);
    last = std::move(shown);
  }
  if (!v.input) return;
  if (f.hits) {
    f.hits->push_back({ui::targetRect(36, 256, 828, boxH), on(press, K::console)});
    f.hits->back().id = consoleTarget;
    f.hits->back().name = "The setup's console: what you type goes to the setup";
  }
  double row = v.console.empty() ? 0 : double(v.console.size() - 1);
  // On a whole logical pixel, so that its outline stays sharp.
  double x = std::ceil(52 + ui::width(f, last, 12, mono));
  double y = 265 + 15.5 * row, w = ui::width(f, "M", 12, mono);
  if (v.consoleFocus) {
    ui::rect(f, x, y, w, 13, ui::dim);
  } else {
    ui::ring(f, x + 1, y + 1, w - 2, 11, 0, 1, ui::dim);
  }
}

}  // namespace

void drawWork(ui::Frame& f, const View& v, int64_t frame, const Press& press) {
  ui::text(f, "Building your kiln", 36, 120, 24, bold, ui::ink);
  std::string line = !v.download.empty() ? v.download
                     : v.steps > 0 ? strf("Step %lld of %lld:  %s", (long long)v.step, (long long)v.steps,
                                          v.stepText.c_str())
                                   : v.stepText;
  ui::text(f, ui::fit(f, line, 16, regular, 828), 36, 162, 16, regular, ui::ink);

  // The bar: the fill and the highlight inside the track's outline, a nub at least so that an empty
  // bar still reads as one; the highlight moves within [sweepFrom, sweepTo) of it, the one value not in
  // the view being the frame that moves it every tick.
  ui::progressTrack(f, 36, 196, 828, 14);
  const double x0 = 37.5, y0 = 197.5, w = 825, h = 11;
  ui::Color fill = ui::progressFill(f.accent);
  ui::round(f, x0, y0, std::clamp(v.fraction, 0.02, 1.0) * w, h, h / 2, fill);
  double from = x0 + v.sweepFrom * w, span = (v.sweepTo - v.sweepFrom) * w;
  if (span > 0) {
    double hw = std::min(60.0, span);
    double left = from + (double(frame % 90) / 90) * (span - hw);
    ui::round(f, left, y0, hw, h, h / 2, ui::lighten(fill, 50));
  }

  ui::text(f, ui::fit(f, v.timeLine, 14, regular, 828), 36, 222, 14, regular, ui::dim);

  // The console's 14 lines end above the message line.
  if (v.details) drawConsole(f, v, press);
  if (v.askStop) {
    // The question takes the row: "Keep building" where Cancel was, so that a second press there (or
    // Escape) keeps the build, and "Stop" beside it.
    ui::text(f, ui::fit(f, "Stop the build? Finished steps are kept for the next one.", 15, regular, 490), 36, 528, 15,
             regular, ui::ink);
    ui::button(f, 540, 518, 160, 40, "Stop", false, true, on(press, K::stop));
    size_t before = f.hits ? f.hits->size() : 0;
    ui::button(f, 704, 518, 160, 40, "Keep building", false, true, on(press, K::keepBuilding));
    mark(f, before, ui::Hit::Role::back);
    return;
  }
  // A setup that may be waiting for an answer: showing the details (its console) is the page's main action.
  bool offer = v.waiting && !v.details;
  size_t before = f.hits ? f.hits->size() : 0;
  ui::button(f, 36, 518, 160, 40, v.details ? "Hide details" : "Show details", offer, true,
             on(press, K::details));
  if (offer) mark(f, before, ui::Hit::Role::main);
  ui::button(f, 704, 518, 160, 40, "Cancel", false, true, on(press, K::cancel));
}

std::string playLabel(const std::string& p) {
  std::string n(sys::lastElement(p));
  n.resize(n.size() - sys::extension(n).size());
  if (endsWith(n, "(kiln)")) n.resize(n.size() - 6);
  return "Play " + ui::trimSpace(n);
}

size_t listLastFirst(size_t launchers) {
  if (launchers <= bigPlayButtons) return 0;
  size_t rest = launchers - 1;
  return rest > listRows ? rest - listRows : 0;
}

namespace {

// The list of the launchers after the first, from row `first`: listRows rows of 38 px buttons 44 px
// apart below the main button, and a scroll bar beside them when they do not all fit. A press on the
// bar's track above or below its thumb moves the list by a page.
void drawPlayList(ui::Frame& f, const View& v, const Press& press) {
  const double top = 268, rowStep = 44, rowH = 38, barX = 446, barW = 10;
  const double viewH = rowStep * double(listRows) - (rowStep - rowH);
  size_t rest = v.launchers.size() - 1, last = listLastFirst(v.launchers.size());
  size_t first = std::min(v.listFirst, last);
  bool bar = last > 0;
  double w = bar ? barX - 8 - 36 : 420;
  for (size_t row = 0; row < listRows && first + row < rest; row++) {
    const std::string& p = v.launchers[1 + first + row];
    ui::button(f, 36, top + rowStep * double(row), w, rowH, playLabel(p), true, true, on(press, K::play, p));
  }
  if (!bar) return;
  ui::progressTrack(f, barX, top, barW, viewH);
  double thumbH = std::max(24.0, viewH * double(listRows) / double(rest));
  double thumbY = top + (viewH - thumbH) * double(first) / double(last);
  ui::round(f, barX + 2, thumbY + 2, barW - 4, thumbH - 4, (barW - 4) / 2, ui::dim);
  auto page = [&](double y0, double y1, size_t to, const char* name) {
    if (y1 - y0 < 1) return;
    if (f.hits) {
      f.hits->push_back({ui::targetRect(barX, y0, barW, y1 - y0), onPress(press, {K::showRow, "", to})});
      f.hits->back().pointerOnly = true;  // the keyboard moves the list with its rows
      f.hits->back().name = name;
    }
  };
  page(top, thumbY, first > listRows ? first - listRows : 0, "Scroll the launchers up");
  page(thumbY + thumbH, top + viewH, std::min(last, first + listRows), "Scroll the launchers down");
}

}  // namespace

void drawDone(ui::Frame& f, const View& v, const Press& press) {
  ui::text(f, "Ready to play", 36, 120, 24, bold, ui::ink);
  ui::text(f, ui::fit(f, "Built in " + v.repoDir, 14, regular, 828), 36, 156, 14, regular, ui::dim);
  bool list = v.launchers.size() > bigPlayButtons;
  for (size_t i = 0; i < v.launchers.size() && (i == 0 || !list); i++) {
    const std::string& p = v.launchers[i];
    size_t before = f.hits ? f.hits->size() : 0;
    ui::button(f, 36, 196 + 72.0 * double(i), 420, 58, playLabel(p), true, true, on(press, K::play, p));
    if (i == 0) mark(f, before, ui::Hit::Role::main);
  }
  if (list) drawPlayList(f, v, press);
  // The buttons beside the Play column come after every Play button.
  size_t side = f.hits ? f.hits->size() : 0;
  ui::button(f, 614, 196, 250, 42, "Add shortcuts to the desktop", false, true, on(press, K::desktop));
  ui::button(f, 614, 250, 250, 42, "Open the build folder", false, true, on(press, K::openRoot));
  ui::button(f, 614, 304, 250, 42, v.update ? "Update to this version" : "Rebuild", false, true,
             on(press, K::showStart));
  group(f, side, 1);
  ui::text(f, "In the game: F11 is fullscreen, F12 changes the scaling.", 36, 506, 14, regular, ui::dim);
}

namespace {

// The end of the output in the box from (x, y) to y + h: the newest line last, each line wrapped to w
// (a word wider than w broken), as many rows as the box holds; an older line only partly shown keeps
// its last rows.
void drawTail(ui::Frame& f, const std::vector<std::string>& tail, double x, double y, double w, double h) {
  const double size = 12, step = 16.5;
  if (h < 1.25 * size) return;
  size_t rows = size_t((h - 1.25 * size) / step) + 1;
  std::vector<std::string> shown;  // newest row first
  for (size_t i = tail.size(); i-- > 0 && shown.size() < rows;) {
    std::vector<std::string> wrapped = ui::wrapAtMost(f, tail[i], size, mono, w, 1000).lines;
    for (size_t j = wrapped.size(); j-- > 0 && shown.size() < rows;) shown.push_back(std::move(wrapped[j]));
  }
  for (size_t r = 0; r < shown.size(); r++) {
    ui::text(f, shown[shown.size() - 1 - r], x, y + step * double(r), size, mono, ui::dim);
  }
}

}  // namespace

void drawFail(ui::Frame& f, const View& v, const Press& press) {
  ui::text(f, "The build stopped", 36, 120, 24, bold, ui::bad);
  size_t why = lines(f, v.reason, 36, 160, 16, regular, ui::ink, 828, 4, 24);
  double y = 160 + 24.0 * double(why);

  // The box fills what the reason leaves above the message line.
  double top = std::max(220.0, y + 8), bottom = messageTop - 6;
  ui::round(f, 36, top, 828, bottom - top, 8, ui::consoleBox);
  drawTail(f, v.tail, 52, top + 12, 796, bottom - 8 - (top + 12));

  size_t before = f.hits ? f.hits->size() : 0;
  ui::button(f, 36, 518, 160, 40, "Back", false, true, on(press, K::showStart));
  mark(f, before, ui::Hit::Role::back);
  ui::button(f, 208, 518, 160, 40, "Open the log", false, v.hasLog, on(press, K::openLog));
  ui::button(f, 380, 518, 160, 40, "Copy details", false, true, on(press, K::copyDetails));
  before = f.hits ? f.hits->size() : 0;
  ui::button(f, 664, 518, 200, 40, "Try again", true, true, on(press, K::build));
  mark(f, before, ui::Hit::Role::main);
}

}  // namespace kiln::app

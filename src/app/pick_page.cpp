// The all-games picker's page: platform filters, the typed filter, the scrolled grid of games with their
// "built" dots, and the scroll bar.
#include <cmath>

#include "app/picker.h"
#include "app/screens.h"
#include "ui/button.h"
#include "ui/contrast.h"
#include "ui/fit_text.h"

namespace kiln::app {

// The picker draws some forty buttons, most of a Draw's cost, and at rest they only change under the
// pointer. So they are drawn once, with no pointer, into an image of the frame below the header, which
// each Draw copies in while nothing they show changes; the button under the pointer is then drawn
// again over the background it stands on. Every target is registered as before, in the same order, and
// the pixels are the ones a Draw of every button gives.
// The list's rows go into the image too: a band of them around the rows in view, so that scrolling
// within the band only copies another part of it (the band is drawn again when the view leaves it).
constexpr size_t pickBandRows = 3 * pickRowsShown;

void drawPick(ui::Frame& f, const View& v, PickLayer& l, const Press& press) {
  struct Item {
    double x, y, w, h;
    std::string label;
    bool primary;
    bool dot;
    std::function<void()> fn;
    int group = 0;
    std::string id = {};
    bool hidden = false;
    ui::Hit::Kind kind = ui::Hit::Kind::button;
    std::string name;  // the whole label, for assistive technology
    long row = -1;     // a game's row in the list
  };
  cairo_surface_t* target = cairo_get_target(f.cr);
  const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
  const int top = int(std::floor(100 * v.k));
  // The band: kept while the rows in view lie inside it, else the rows in view with as many on each side.
  const bool inBand = v.top >= l.band && v.top + pickRowsShown <= l.band + pickBandRows;
  const bool redraw = !l.image || l.k != v.k || !(l.accent == v.accent) || l.plat != v.plat ||
                      l.filters != v.filters || l.games != v.games || l.query != v.query || !inBand ||
                      l.width != width || l.height != height;
  const size_t band = !redraw ? l.band : v.top > pickRowsShown ? v.top - pickRowsShown : 0;

  std::vector<Item> items;
  double x = 36;
  for (const std::string& item : v.filters) {
    std::string label = item.empty() ? "All games" : item;
    // The chosen filter differs by its shape as well as its colour: it carries a dot before its label.
    bool chosen = item == v.plat;
    double w = ui::width(f, label, 15, ui::regular) + 28 + (chosen ? 20 : 0);
    items.push_back({x,
                     110,
                     w,
                     32,
                     label,
                     chosen,
                     false,
                     onPress(press, {Action::Kind::filter, item}),
                     0,
                     {},
                     false,
                     ui::Hit::Kind::button,
                     label});
    x += w + 8;
  }
  const double filtersEnd = x;
  // The listed games, rows from the first in view; those above or below the view are targets the
  // keyboard can move to (hidden), drawn nowhere.
  size_t n = 0;
  for (size_t i = 0; i < v.games.size(); i++) {
    const View::Game& e = v.games[i];
    if (!listed(e.title, e.platform, v.plat, v.query)) continue;
    long row = long(n / pickColumns) - long(v.top);
    double cx = 36 + double(n % pickColumns) * 280, cy = pickListTop + double(row) * pickRowHeight;
    bool hidden = row < 0 || row >= long(pickRowsShown);
    // The title ends in "…" when it is too long, and the tooltip shows it whole.
    ui::Fitted title = hidden ? ui::Fitted{} : ui::fitEnd(f, e.title, 15, ui::regular, 228);
    if (title.shortened && f.tips) f.tips->push_back({ui::targetRect(cx, cy, 268, 32), e.title});
    long listRow = row + long(v.top);
    if (hidden && redraw && listRow >= long(band) && listRow < long(band + pickBandRows))
      title = ui::fitEnd(f, e.title, 15, ui::regular, 228);  // drawn into the band only
    items.push_back({cx, cy, 268, 32, title.text, false, e.built, onPress(press, {Action::Kind::pick, "", i}),
                     1, pickTargetId(i), hidden, ui::Hit::Kind::listItem,
                     e.built ? e.title + ", built" : e.title, listRow});
    n++;
  }
  std::optional<ScrollBar> bar = pickScrollBar(n, v.top);
  auto draw = [](ui::Frame& to, const Item& it) {
    ui::button(to, it.x, it.y, it.w, it.h, it.label, it.primary, true, it.fn);
    if (it.dot) ui::dot(to, it.x + 14, it.y + 16, ui::good);
    if (it.primary) ui::dot(to, it.x + 12, it.y + 16, ui::accentLook(to.accent).label);
  };

  // Device rows: the band's rows stand in the image from logical 158 down, the band's first row first.
  const int listTop = int(std::floor(pickListTop * v.k)),
            listEnd = int(std::floor((pickListBottom + 3) * v.k));
  if (redraw) {
    if (l.image) cairo_surface_destroy(l.image);
    int rows = int(std::ceil((pickListTop + double(pickBandRows) * pickRowHeight) * v.k)) - top;
    l.image =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, std::max(std::max(1, height - top), rows));
    cairo_t* cr = cairo_create(l.image);
    cairo_set_source_rgba(cr, ui::bg.r / 255.0, ui::bg.g / 255.0, ui::bg.b / 255.0, 1);
    cairo_paint(cr);
    cairo_translate(cr, 0, -top);  // whole device rows: every shape lands on the same pixels
    ui::Frame off{cr, f.k, f.fonts, f.accent, -1, -1, nullptr, nullptr, nullptr, f.drawing};
    ui::Frame inBandFrame{cr, f.k, f.fonts, f.accent, -1, -1, nullptr, nullptr, nullptr, nullptr};
    const double shift = (double(v.top) - double(band)) * pickRowHeight;  // from the view to the band
    for (const Item& it : items) {
      if (it.row < 0) {
        draw(off, it);
      } else if (it.row >= long(band) && it.row < long(band + pickBandRows)) {
        Item at = it;
        at.y += shift;
        draw(inBandFrame, at);  // where the band holds it, not where it shows: a recording takes it below
      }
    }
    if (!v.query.empty()) {
      // The typed filter, after the platform filters, and what to do when it leaves nothing.
      std::string shown = ui::fit(off, "Filter: " + v.query + "  (Esc clears)", 14, ui::regular,
                                  std::max(40.0, 864 - filtersEnd - 8));
      ui::text(off, shown, 864 - ui::width(off, shown, 14, ui::regular), 117, 14, ui::regular, ui::ink);
      if (n == 0) ui::text(off, "No game's title holds this.", 36, pickListTop + 8, 15, ui::regular, ui::dim);
    }
    cairo_destroy(cr);
    cairo_surface_flush(l.image);
    l.k = v.k;
    l.accent = v.accent;
    l.plat = v.plat;
    l.filters = v.filters;
    l.games = v.games;
    l.query = v.query;
    l.band = band;
    l.width = width;
    l.height = height;
  }
  if (f.drawing && redraw) {
    // A recording frame (tests) gets the rows in view where they show.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    ui::Frame rec{cr, f.k, f.fonts, f.accent, -1, -1, nullptr, nullptr, nullptr, f.drawing};
    for (const Item& it : items)
      if (it.row >= 0 && !it.hidden) draw(rec, it);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
  }
  // The filter row as it is; the list from the band's row in view on; the background below it.
  const int offset = int(std::lround((double(v.top) - double(l.band)) * pickRowHeight * v.k));
  cairo_save(f.cr);
  cairo_set_operator(f.cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(f.cr, l.image, 0, top);
  cairo_rectangle(f.cr, 0, top, width, listTop - top);
  cairo_fill(f.cr);
  cairo_set_source_surface(f.cr, l.image, 0, top - offset);
  cairo_rectangle(f.cr, 0, listTop, width, listEnd - listTop);
  cairo_fill(f.cr);
  cairo_set_source_rgba(f.cr, ui::bg.r / 255.0, ui::bg.g / 255.0, ui::bg.b / 255.0, 1);
  cairo_rectangle(f.cr, 0, listEnd, width, std::max(0, height - listEnd));
  cairo_fill(f.cr);
  cairo_restore(f.cr);
  if (bar) {
    auto box = [&](const ui::Rect& r, ui::Color c) {
      ui::round(f, r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY, 3, c);
    };
    box(bar->track, ui::panel);
    box(bar->thumb, ui::outline);
  }

  for (Item& it : items) {
    ui::Rect r = ui::targetRect(it.x, it.y, it.w, it.h);
    if (it.hidden || !r.contains(v.px, v.py)) {
      if (f.hits) {
        f.hits->push_back({r, std::move(it.fn)});
        f.hits->back().group = it.group;
        f.hits->back().id = std::move(it.id);
        f.hits->back().hidden = it.hidden;
        f.hits->back().kind = it.kind;
        f.hits->back().name = it.name;
      }
      continue;
    }
    // The background under the button's whole device pixels, then the button as the pointer shows it.
    double x0 = std::floor(it.x * v.k), y0 = std::floor(it.y * v.k);
    double x1 = std::ceil((it.x + it.w) * v.k), y1 = std::ceil((it.y + it.h) * v.k);
    cairo_set_source_rgba(f.cr, ui::bg.r / 255.0, ui::bg.g / 255.0, ui::bg.b / 255.0, 1);
    cairo_rectangle(f.cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(f.cr);
    size_t before = f.hits ? f.hits->size() : 0;
    draw(f, it);
    if (f.hits && f.hits->size() > before) {
      f.hits->back().group = it.group;
      f.hits->back().id = std::move(it.id);
      f.hits->back().kind = it.kind;
      f.hits->back().name = it.name;
    }
  }
  if (bar && f.hits) {
    // The track, a little wider than drawn: a press moves the rows in view to follow it.
    ui::Rect track = bar->track;
    track.minX -= 4;
    track.maxX += 4;
    f.hits->push_back({track, onPress(press, {Action::Kind::scroll, "", 0})});
    f.hits->back().pointerOnly = true;
    f.hits->back().name = "Scroll the games";
  }
}

}  // namespace kiln::app

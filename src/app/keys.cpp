// The keyboard (and a game controller, whose buttons arrive as keys): Tab and Shift+Tab move the focus
// over the targets of the last frame in the page's order, the arrow keys to the nearest target in their
// direction, Enter or Space presses the focused one, Escape presses the page's "Back". The focus ring
// shows from the first key until the next press of the mouse.
//
//   Tab        focus the next target; with none focused, the page's main target (else the first)
//   Shift+Tab  focus the one before (the last when none is focused)
//   arrows     focus the nearest target that way: one the focused one's row (or column) overlaps first,
//              else the closest; with none focused, as Tab
//   Enter      the focused target; with none, the target marked main (absent while it is disabled)
//   Space      the focused target
//   Start      (a controller's) the target marked main, whatever is focused
//   Escape     the target marked back (the choose and fail screens); the work screen has none, so a
//              running build is never cancelled by it
//
// The order: targets by their group (a page's columns: the done page's Play buttons, then the buttons
// beside them; the header's last), each group in reading order. The picker adds its own keys first
// (pickKey): Page Up/Down, Home/End, typed letters, Backspace and Escape for the filter. The work page's
// console, while it has the focus, takes the keys before all of these (console_input.cpp).
#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "app/app.h"
#include "app/picker.h"

namespace kiln::app {
namespace {

// The targets the keyboard reaches, by group, each group in reading order: rows from the top, each left
// to right. A target belongs to the row of the topmost target not yet in a row when its middle lies
// within that one's height, so a taller button beside shorter ones (the choose screen's "Build") reads
// with them.
std::vector<size_t> keyOrder(const std::vector<ui::Hit>& hits) {
  std::vector<size_t> byTop;
  for (size_t i = 0; i < hits.size(); i++)
    if (!hits[i].pointerOnly) byTop.push_back(i);
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) {
    const ui::Hit &ha = hits[a], &hb = hits[b];
    if (ha.group != hb.group) return ha.group < hb.group;
    return ha.r.minY != hb.r.minY ? ha.r.minY < hb.r.minY : ha.r.minX < hb.r.minX;
  });
  std::vector<size_t> order;
  std::vector<bool> placed(hits.size(), false);
  for (size_t i = 0; i < byTop.size(); i++) {
    if (placed[byTop[i]]) continue;
    const ui::Hit& anchor = hits[byTop[i]];
    size_t rowStart = order.size();
    for (size_t j = i; j < byTop.size() && hits[byTop[j]].group == anchor.group; j++) {
      const ui::Rect& r = hits[byTop[j]].r;
      int middle = r.minY + (r.maxY - r.minY) / 2;
      if (!placed[byTop[j]] && anchor.r.minY <= middle &&
          middle < std::max(anchor.r.maxY, anchor.r.minY + 1)) {
        placed[byTop[j]] = true;
        order.push_back(byTop[j]);
      }
    }
    std::stable_sort(order.begin() + long(rowStart), order.end(),
                     [&](size_t a, size_t b) { return hits[a].r.minX < hits[b].r.minX; });
  }
  return order;
}

// The target nearest to `from` in direction k (an arrow key) among those in order. One whose extent
// across the direction overlaps from's (the same row, or the same column) wins over any other; among
// those the smallest gap, then the closest middles; among the others the smallest gap plus twice the
// distance across. Only targets whose middle lies beyond from's middle that way count.
std::optional<size_t> nearest(const std::vector<ui::Hit>& hits, const std::vector<size_t>& order, size_t from,
                              Key k) {
  const ui::Rect& a = hits[from].r;
  bool across = k == Key::left || k == Key::right;  // moving along x
  int sign = k == Key::right || k == Key::down ? 1 : -1;
  auto mid2 = [](int lo, int hi) { return lo + hi; };  // twice the middle: no rounding
  std::optional<size_t> best;
  long bestBeam = 0, bestGap = 0, bestAcross = 0;
  for (size_t i : order) {
    if (i == from) continue;
    const ui::Rect& b = hits[i].r;
    long along =
        across ? mid2(b.minX, b.maxX) - mid2(a.minX, a.maxX) : mid2(b.minY, b.maxY) - mid2(a.minY, a.maxY);
    if (along * sign <= 0) continue;
    long gap = across ? (sign > 0 ? b.minX - a.maxX : a.minX - b.maxX)
                      : (sign > 0 ? b.minY - a.maxY : a.minY - b.maxY);
    gap = std::max(0L, gap);
    bool beam = across ? (b.minY < a.maxY && a.minY < b.maxY) : (b.minX < a.maxX && a.minX < b.maxX);
    long off = std::labs(across ? mid2(b.minY, b.maxY) - mid2(a.minY, a.maxY)
                                : mid2(b.minX, b.maxX) - mid2(a.minX, a.maxX)) /
               2;
    long beamRank = beam ? 0 : 1;
    long g = beam ? gap : gap + 2 * off;
    if (!best || beamRank < bestBeam ||
        (beamRank == bestBeam && (g < bestGap || (g == bestGap && off < bestAcross)))) {
      best = i;
      bestBeam = beamRank;
      bestGap = g;
      bestAcross = off;
    }
  }
  return best;
}

bool call(const ui::Hit& h) {
  auto fn = h.fn;  // the handler may change the record that holds the target
  fn();
  return true;
}

const ui::Hit* withRole(const std::vector<ui::Hit>& hits, ui::Hit::Role role) {
  for (const ui::Hit& h : hits)
    if (h.role == role && !h.hidden) return &h;
  return nullptr;
}

}  // namespace

const ui::Hit* App::focused() const {
  if (!focus_ || focusPage_ != page_) return nullptr;
  for (const ui::Hit& h : hits_) {
    if (focus_->id.empty() ? h.r == focus_->r && h.id.empty() : h.id == focus_->id) return &h;
  }
  return nullptr;
}

void App::focusOn(const ui::Hit& h) {
  focus_ = Focus{h.r, h.id};
  focusPage_ = page_;
  if (page_ == Page::pick) {
    if (auto game = pickTargetGame(h.id)) revealPick(*game);
  }
}

bool App::key(Key k) {
  keyboard_ = true;
  bool called = false;
  if (page_ == Page::pick && pickKey(k, called)) return called;
  const ui::Hit* at = focused();
  switch (k) {
    case Key::tab:
    case Key::backTab:
    case Key::up:
    case Key::down:
    case Key::left:
    case Key::right: {
      std::vector<size_t> order = keyOrder(hits_);
      if (order.empty()) return false;
      size_t n = order.size(), pos = n;
      for (size_t i = 0; i < n; i++)
        if (at == &hits_[order[i]]) pos = i;
      size_t next;
      if (pos == n) {
        // Nothing focused: the main action first, else the start (the end for Shift+Tab).
        const ui::Hit* main = withRole(hits_, ui::Hit::Role::main);
        if (main && k != Key::backTab) {
          focusOn(*main);
          return false;
        }
        next = k == Key::backTab ? n - 1 : 0;
      } else if (k == Key::tab) {
        next = (pos + 1) % n;
      } else if (k == Key::backTab) {
        next = (pos + n - 1) % n;
      } else {
        std::optional<size_t> to = nearest(hits_, order, order[pos], k);
        if (!to) return false;
        focusOn(hits_[*to]);
        return false;
      }
      focusOn(hits_[order[next]]);
      return false;
    }
    case Key::enter:
    case Key::space:
      if (at) return call(*at);
      if (k == Key::space) return false;
      [[fallthrough]];
    case Key::main:
      if (const ui::Hit* main = withRole(hits_, ui::Hit::Role::main)) return call(*main);
      return false;
    case Key::escape:
      if (const ui::Hit* back = withRole(hits_, ui::Hit::Role::back)) return call(*back);
      return false;
    case Key::pageUp:
    case Key::pageDown:
    case Key::home:
    case Key::end:
    case Key::backspace:
    case Key::interrupt:  // the setup's console's alone
      return false;
  }
  return false;
}

}  // namespace kiln::app

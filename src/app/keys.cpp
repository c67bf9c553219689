// The keyboard: Tab and Shift+Tab move the focus over the targets of the last frame in reading order,
// Enter or Space presses the focused one, Enter with nothing focused presses the screen's main button,
// Escape presses its "Back". The focus ring shows from the first key until the next press of the mouse.
//
//   Tab        focus the next target (the first when none is focused), wrapping around
//   Shift+Tab  focus the one before (the last when none is focused)
//   Enter      the focused target; with none, the target marked main (absent while it is disabled)
//   Space      the focused target
//   Escape     the target marked back (the choose and fail screens); the work screen has none, so a
//              running build is never cancelled by it
#include <algorithm>
#include <numeric>

#include "app/app.h"

namespace kiln::app {
namespace {

// Indices of the targets in reading order: rows from the top, each left to right. A target belongs to
// the row of the topmost target not yet in a row when its middle lies within that one's height, so a
// taller button beside shorter ones (the choose screen's "Build") reads with them.
std::vector<size_t> readingOrder(const std::vector<ui::Hit>& hits) {
  std::vector<size_t> byTop(hits.size());
  std::iota(byTop.begin(), byTop.end(), 0);
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) {
    const ui::Rect &ra = hits[a].r, &rb = hits[b].r;
    return ra.minY != rb.minY ? ra.minY < rb.minY : ra.minX < rb.minX;
  });
  std::vector<size_t> order;
  std::vector<bool> placed(hits.size(), false);
  for (size_t i = 0; i < byTop.size(); i++) {
    if (placed[byTop[i]]) continue;
    const ui::Rect& anchor = hits[byTop[i]].r;
    size_t rowStart = order.size();
    for (size_t j = i; j < byTop.size(); j++) {
      const ui::Rect& r = hits[byTop[j]].r;
      int middle = r.minY + (r.maxY - r.minY) / 2;
      if (!placed[byTop[j]] && anchor.minY <= middle && middle < std::max(anchor.maxY, anchor.minY + 1)) {
        placed[byTop[j]] = true;
        order.push_back(byTop[j]);
      }
    }
    std::stable_sort(order.begin() + long(rowStart), order.end(),
                     [&](size_t a, size_t b) { return hits[a].r.minX < hits[b].r.minX; });
  }
  return order;
}

bool call(const ui::Hit& h) {
  auto fn = h.fn;  // the handler may change the record that holds the target
  fn();
  return true;
}

}  // namespace

bool App::key(Key k) {
  keyboard_ = true;
  const ui::Hit* focused = nullptr;
  if (focus_ && focusPage_ == page) {
    for (const ui::Hit& h : hits)
      if (h.r == *focus_) focused = &h;
  }
  switch (k) {
    case Key::tab:
    case Key::backTab: {
      if (hits.empty()) return false;
      std::vector<size_t> order = readingOrder(hits);
      size_t n = order.size(), at = n;
      for (size_t i = 0; i < n; i++)
        if (focused == &hits[order[i]]) at = i;
      size_t next;
      if (k == Key::tab) {
        next = at == n ? 0 : (at + 1) % n;
      } else {
        next = at == n ? n - 1 : (at + n - 1) % n;
      }
      focus_ = hits[order[next]].r;
      focusPage_ = page;
      return false;
    }
    case Key::enter:
    case Key::space:
      if (focused) return call(*focused);
      if (k == Key::space) return false;
      for (const ui::Hit& h : hits)
        if (h.role == ui::Hit::Role::main) return call(h);
      return false;
    case Key::escape:
      for (const ui::Hit& h : hits)
        if (h.role == ui::Hit::Role::back) return call(h);
      return false;
  }
  return false;
}

}  // namespace kiln::app

/*
 * Draws a button and works out its hover in the same call, keeping no state between calls. One
 * whole-number rectangle serves the pointer test, the tip and the registered target, so they
 * agree, while the painting keeps the fractional coordinates.
 */
#include "ui/button.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/contrast.h"
#include "ui/fit_text.h"

namespace kiln::ui {

namespace {

// The label's padding from the face's sides when it is fitted.
constexpr double labelPad = 12;

}  // namespace

Rect targetRect(double x, double y, double w, double h) {
  int x0 = int(std::trunc(x)), y0 = int(std::trunc(y));
  // The sum is truncated, not the width: x = 10.6 and w = 20.7 give edges 10 and 31, where
  // truncating w alone would give 30.
  int x1 = int(std::trunc(x + w)), y1 = int(std::trunc(y + h));
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Drawn button(Frame& f, double x, double y, double w, double h, const std::string& label, bool primary, bool on,
             std::function<void()> fn) {
  Color face = edge, hoverFace = lighten(edge, 24), labelColor = ink;
  if (primary) {
    AccentLook look = accentLook(f.accent);
    face = look.face;
    hoverFace = look.hover;
    labelColor = look.label;
  }
  Drawn d;
  d.r = targetRect(x, y, w, h);
  d.over = d.r.contains(f.px, f.py);
  // Disabled wins over primary and hover, yet d.over still reports the pointer.
  if (!on) {
    face = panel;
    labelColor = dim;
  } else if (d.over) {
    face = hoverFace;
    if (f.hover) *f.hover = true;
  }
  round(f, x, y, w, h, 8, face);
  double size = h >= 50 ? 18 : 15;
  int kind = primary ? bold : regular;
  Fitted shown = fitEnd(f, label, size, kind, w - 2 * labelPad);
  d.shortened = shown.shortened;
  double tw = width(f, shown.text, size, kind);
  // Centres the label, counting its height as 1.25 times the size: h = 50 gives size 18 and an
  // offset of 13.75.
  text(f, shown.text, x + (w - tw) / 2, y + (h - 1.25 * size) / 2, size, kind, labelColor);
  if (d.shortened && f.tips) f.tips->push_back({d.r, label});
  Hit registered{d.r, std::move(fn)};
  registered.name = label;
  // The two conditions exclude each other, so registered is moved from at most once.
  if (on && f.hits) f.hits->push_back(std::move(registered));
  if (!on && f.inert) f.inert->push_back(std::move(registered));
  return d;
}

}  // namespace kiln::ui

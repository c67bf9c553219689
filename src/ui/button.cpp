#include "ui/button.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kiln::ui {

Rect targetRect(double x, double y, double w, double h) {
  int x0 = int(std::trunc(x)), y0 = int(std::trunc(y));
  int x1 = int(std::trunc(x + w)), y1 = int(std::trunc(y + h));
  return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

void button(Frame& f, double x, double y, double w, double h, const std::string& label, bool primary, bool on,
            std::function<void()> fn) {
  Color face = primary ? f.accent : edge;
  Color labelColor = primary ? white : ink;
  Rect r = targetRect(x, y, w, h);
  bool over = r.contains(f.px, f.py);
  if (!on) {
    face = panel;
    labelColor = dim;
  } else if (over) {
    face = lighten(face, 24);
    if (f.hover) *f.hover = true;
  }
  round(f, x, y, w, h, 8, face);
  double size = h >= 50 ? 18 : 15;
  int kind = primary ? bold : regular;
  double tw = width(f, label, size, kind);
  text(f, label, x + (w - tw) / 2, y + (h - 1.25 * size) / 2, size, kind, labelColor);
  if (on && f.hits) f.hits->push_back({r, std::move(fn)});
}

}  // namespace kiln::ui

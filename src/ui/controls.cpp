/*
 * Paints the tick box and the progress track as layered rounded shapes, and picks colours by
 * contrast so that their state shows on any accent.
 */
#include "ui/controls.h"

#include <algorithm>

#include "ui/contrast.h"

namespace kiln::ui {

void checkbox(Frame& f, double x, double y, double side, bool ticked) {
  double r = side / 4.4;  // 5 for the 22 px box
  if (ticked) {
    AccentLook look = accentLook(f.accent);
    round(f, x, y, side, side, r, look.face);
    double u = side / 22;  // the tick drawn for a 22 px box, scaled
    segment(f, x + 5 * u, y + 11 * u, x + 10 * u, y + 16 * u, 2.5 * u, look.label);
    segment(f, x + 10 * u, y + 16 * u, x + 17 * u, y + 6 * u, 2.5 * u, look.label);
    return;
  }
  // The order matters: the smaller edge face covers all but a 2 px rim of the outline. The inner
  // radius shrinks with it, 5 to 3 for a 22 px box, and stops at 0.
  round(f, x, y, side, side, r, outline);
  round(f, x + 2, y + 2, side - 4, side - 4, std::max(0.0, r - 2), edge);
}

void progressTrack(Frame& f, double x, double y, double w, double h) {
  round(f, x, y, w, h, h / 2, outline);
  round(f, x + 1.5, y + 1.5, w - 3, h - 3, std::max(0.0, h / 2 - 1.5), panel);
}

Color progressFill(Color accent) {
  accent.a = 255;
  return withContrast(accent, {panel}, partContrast);
}

}  // namespace kiln::ui

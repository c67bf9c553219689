// Immediate-mode buttons: sized, registered as a click target for this frame, hover worked out, drawn.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ui/canvas.h"

namespace kiln::ui {

// The target rectangle of a box: each edge made whole towards zero, then ordered.
Rect targetRect(double x, double y, double w, double h);

// What a button drew: its target rectangle (the one appended to the frame's targets when it is
// enabled), whether the pointer is over it, and whether its label was shortened.
struct Drawn {
  Rect r;
  bool over = false;
  bool shortened = false;
};

// A button, readable at any accent and any label length: accent face and bold label when primary, edge
// face and ink label otherwise; panel and dim when disabled. The label is fitted to the face less 12 px
// on each side, ending in "…" (fitEnd in ui/fit_text.h), and a shortened label is added with the whole
// text to the frame's tips (ui/tooltip.h). An enabled primary button takes its face, hover face and
// label colour from accentLook(f.accent) (ui/contrast.h), so its label has 4.5:1 on both; an other
// button under the pointer lightens its face by 24. Hovering an enabled button sets the hover flag, and
// an enabled button appends its target with fn to the frame's targets.
Drawn button(Frame& f, double x, double y, double w, double h, const std::string& label, bool primary, bool on,
             std::function<void()> fn);

// button(), by its earlier name.
inline Drawn readableButton(Frame& f, double x, double y, double w, double h, const std::string& label,
                            bool primary, bool on, std::function<void()> fn) {
  return button(f, x, y, w, h, label, primary, on, std::move(fn));
}

}  // namespace kiln::ui

// Immediate-mode buttons: sized, registered as a click target for this frame, hover worked out, drawn.
#pragma once

#include <functional>
#include <string>

#include "ui/canvas.h"

namespace kiln::ui {

// The target rectangle of a box: each edge made whole towards zero, then ordered.
Rect targetRect(double x, double y, double w, double h);

// A button: accent face and white bold label when primary, edge face and ink label otherwise; panel and
// dim when disabled. Hovering an enabled button lightens its face by 24 and sets the hover flag. An
// enabled button appends its target with fn to the frame's targets.
void button(Frame& f, double x, double y, double w, double h, const std::string& label, bool primary, bool on,
            std::function<void()> fn);

// What a readable button drew: its target rectangle (the one appended to the frame's targets when it
// is enabled), whether the pointer is over it, and whether its label was shortened, when the caller
// shows the whole label in a tooltip (ui/tooltip.h) on hover or keyboard focus.
struct Drawn {
  Rect r;
  bool over = false;
  bool shortened = false;
};

// button(), readable at any accent and any label length: the label is fitted to the face less 12 px on
// each side, ending in "…" (fitEnd in ui/fit_text.h); an enabled primary button takes its face, hover
// face and label colour from accentLook(f.accent) (ui/contrast.h), so its label has 4.5:1 on both.
Drawn readableButton(Frame& f, double x, double y, double w, double h, const std::string& label, bool primary,
                     bool on, std::function<void()> fn);

}  // namespace kiln::ui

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
void button(Frame& f, double x, double y, double w, double h, const std::string& label, bool primary,
            bool on, std::function<void()> fn);

}  // namespace kiln::ui

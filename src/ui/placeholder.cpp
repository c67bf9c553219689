// Placeholder until the drawing primitives land; delete this file then.
#include "ui/button.h"
#include "ui/canvas.h"

namespace kiln::ui {
// Impl has to be a complete type before the defaulted destructor below.
struct Fonts::Impl {};
// Succeeds for any input, since the font bytes are not looked at.
Result<std::shared_ptr<Fonts>> Fonts::load(std::string_view, std::string_view, std::string_view) {
  return std::shared_ptr<Fonts>(new Fonts());
}
Fonts::~Fonts() = default;
const Color bg{16, 19, 26, 255}, panel{26, 31, 43, 255}, edge{42, 49, 66, 255}, ink{232, 234, 240, 255},
    dim{154, 163, 181, 255}, good{76, 195, 138, 255}, warn{229, 180, 80, 255}, bad{255, 107, 107, 255};
void rect(Frame& f, double x, double y, double w, double h, Color c) {
  // Alpha is fixed at 1, so c.a has no effect here.
  cairo_set_source_rgba(f.cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, 1);
  cairo_rectangle(f.cr, x * f.k, y * f.k, w * f.k, h * f.k);
  cairo_fill(f.cr);
}
// Accepts the call and draws nothing.
void text(Frame&, std::string_view, double, double, double, int, Color) {}
}  // namespace kiln::ui

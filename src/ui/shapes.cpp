// Filled shapes and line segments. Every logical coordinate is multiplied by k in double precision and
// handed to Cairo in single precision; shapes are anti-aliased and composited source-over, never snapped.
#include <algorithm>
#include <numbers>

#include "ui/canvas.h"

namespace kiln::ui {

namespace {

// Rounds to float once, after the multiplication.
double device(double v, double k) {
  return double(float(v * k));
}

void setColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Keeps logical coordinates, not multiplied by k; with no f.drawing nothing is recorded.
void recordShape(Frame& f, double x0, double y0, double x1, double y1) {
  if (f.drawing) f.drawing->shapes.push_back({x0, y0, x1, y1, {}});
}

void fillCircle(Frame& f, double cx, double cy, double r, Color c) {
  setColor(f.cr, c);
  // Drops any path left on f.cr, since cairo_arc would otherwise join its current point to the
  // circle with a line.
  cairo_new_path(f.cr);
  cairo_arc(f.cr, device(cx, f.k), device(cy, f.k), device(r, f.k), 0, 2 * std::numbers::pi);
  cairo_fill(f.cr);
}

void fillRect(Frame& f, double x, double y, double w, double h, Color c) {
  setColor(f.cr, c);
  cairo_new_path(f.cr);
  cairo_rectangle(f.cr, device(x, f.k), device(y, f.k), device(w, f.k), device(h, f.k));
  cairo_fill(f.cr);
}

}  // namespace

void rect(Frame& f, double x, double y, double w, double h, Color c) {
  recordShape(f, x, y, x + w, y + h);
  fillRect(f, x, y, w, h, c);
}

void round(Frame& f, double x, double y, double w, double h, double r, Color c) {
  if (w <= 0 || h <= 0) return;  // nothing to fill, and no negative radius
  // The radius is held to half of the shorter side: 100 by 20 with r 50 gets 10, and 6 by 14 with
  // r 7 gets 3.
  r = std::min(r, h / 2);
  r = std::min(r, w / 2);
  recordShape(f, x, y, x + w, y + h);
  // Two crossing bars leave the four corners open, and a circle fills each. These helpers do not
  // record, so the whole counts as one shape.
  fillRect(f, x + r, y, w - 2 * r, h, c);
  fillRect(f, x, y + r, w, h - 2 * r, c);
  fillCircle(f, x + r, y + r, r, c);
  fillCircle(f, x + w - r, y + r, r, c);
  fillCircle(f, x + r, y + h - r, r, c);
  fillCircle(f, x + w - r, y + h - r, r, c);
}

void dot(Frame& f, double x, double y, Color c) {
  recordShape(f, x - 5, y - 5, x + 5, y + 5);
  fillCircle(f, x, y, 5, c);
}

// The panel spans x 36 to 864, and the label starts 20 in from its left edge and 16 below its top.
void card(Frame& f, double y, double h, const std::string& label) {
  round(f, 36, y, 828, h, 10, panel);
  text(f, label, 56, y + 16, 12, bold, dim);
}

// The rectangle given is the inner edge; the band lies outside it, so 100 by 40 with width 2
// reaches 104 by 44.
void ring(Frame& f, double x, double y, double w, double h, double r, double width, Color c) {
  if (w <= 0 || h <= 0) return;
  recordShape(f, x - width, y - width, x + w + width, y + h + width);
  // Both outlines in one path, filled even-odd: only the band between them is painted.
  auto outline = [&](double x0, double y0, double x1, double y1, double rr) {
    constexpr double quarter = std::numbers::pi / 2;
    // Each outline is limited by its own size: for that ring and r 50, the outer radius is 22 and
    // the inner 20, still one width apart.
    rr = std::min({rr, (x1 - x0) / 2, (y1 - y0) / 2});
    double k = f.k;
    // Starts the outline without a line from the one before it; the arcs then join up through
    // straight edges.
    cairo_new_sub_path(f.cr);
    cairo_arc(f.cr, device(x1 - rr, k), device(y0 + rr, k), device(rr, k), -quarter, 0);
    cairo_arc(f.cr, device(x1 - rr, k), device(y1 - rr, k), device(rr, k), 0, quarter);
    cairo_arc(f.cr, device(x0 + rr, k), device(y1 - rr, k), device(rr, k), quarter, 2 * quarter);
    cairo_arc(f.cr, device(x0 + rr, k), device(y0 + rr, k), device(rr, k), 2 * quarter, 3 * quarter);
    cairo_close_path(f.cr);
  };
  setColor(f.cr, c);
  cairo_new_path(f.cr);
  outline(x - width, y - width, x + w + width, y + h + width, r + width);
  outline(x, y, x + w, y + h, r);
  // Both outlines run the same way round, so the winding rule would fill the middle too.
  cairo_set_fill_rule(f.cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(f.cr);
  // The rule stays set on f.cr, so Cairo's default is put back for later fills.
  cairo_set_fill_rule(f.cr, CAIRO_FILL_RULE_WINDING);
}

// Rounds coordinates and scale to float before multiplying, unlike device(), so the last bits can
// differ from a filled shape's.
void segment(Frame& f, double x0, double y0, double x1, double y1, double width, Color c) {
  float k = float(f.k);
  setColor(f.cr, c);
  cairo_new_path(f.cr);
  cairo_set_line_cap(f.cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_width(f.cr, float(width) * k);
  cairo_move_to(f.cr, float(x0) * k, float(y0) * k);
  cairo_line_to(f.cr, float(x1) * k, float(y1) * k);
  cairo_stroke(f.cr);
}

}  // namespace kiln::ui

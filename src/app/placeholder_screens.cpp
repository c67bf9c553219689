// Placeholder until screens.cpp lands; delete this file then.
#include "app/app.h"
#include "ui/canvas.h"

namespace kiln::app {
void App::Draw(cairo_surface_t* dst) {
  cairo_t* cr = cairo_create(dst);
  ui::Frame f;
  f.cr = cr;
  f.k = k;
  ui::rect(f, 0, 0, 900, 580, ui::bg);
  ui::rect(f, 0, 0, 900, 96, ui::headerBand);
  // Drawn after the band it overlaps: 92 + 4 = 96, the band's lower edge.
  ui::rect(f, 0, 92, 900, 4, accent);
  // Drops the context's reference to dst, not the caller's own, and must follow the last use of f.
  cairo_destroy(cr);
}
void App::drawStart(ui::Frame&) {}
void App::drawChoose(ui::Frame&) {}
void App::toggle(const std::string&) {}
void App::drawWork(ui::Frame&) {}
void App::drawDone(ui::Frame&) {}
void App::drawFail(ui::Frame&) {}
std::string App::playLabel(const std::string& p) { return p; }
}  // namespace kiln::app

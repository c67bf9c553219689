// The screenshot tour's loop: the frame operations with no display, 30 ticks a second, the tour's scene
// set after each Update and the frame saved after each Draw.
#include <cstdlib>

#include "platform/window.h"

namespace kiln::platform {

namespace {

class HeadlessWindow : public app::Window {
 public:
  explicit HeadlessWindow(double k) : k_(k) {}
  double scale() override { return k_; }
  std::pair<double, double> pointer() override { return {-1, -1}; }
  app::Input input() override { return {}; }
  void setCursor(bool) override {}
  void setTitle(const std::string&) override {}

 private:
  double k_;
};

double scaleFromEnvironment() {
  const char* v = std::getenv("KILN_SCALE");
  if (!v || !*v) return 1;
  char* end = nullptr;
  double k = std::strtod(v, &end);
  return (end && *end == '\0' && k > 0 && k <= 8) ? k : 1;
}

}  // namespace

Error runTour(app::App& a) {
  HeadlessWindow screen(scaleFromEnvironment());
  a.attach(&screen);
  cairo_surface_t* surface = nullptr;
  int sw = 0, sh = 0;
  Pacer pacer;
  for (;;) {
    auto [w, h] = a.Layout(designWidth, designHeight);
    if (!surface || w != sw || h != sh) {
      if (surface) cairo_surface_destroy(surface);
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      sw = w;
      sh = h;
    }
    if (!a.Update()) break;
    a.shotScene();
    a.Draw(surface);
    a.saveShot(surface);
    pacer.wait();
  }
  if (surface) cairo_surface_destroy(surface);
  a.attach(nullptr);
  return {};
}

}  // namespace kiln::platform

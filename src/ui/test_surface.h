// For tests: an image surface with a frame over it, pixel probes and region comparison.
#pragma once

#include <cairo.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "ui/canvas.h"

namespace kiln::ui {

inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace testing {

// A 900 by 580 design (or the size given) at scale k, filled with bg.
class Surface {
 public:
  explicit Surface(double k, Fonts* fonts = nullptr, int w = 900, int h = 580) : k_(k) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w * k), int(h * k));
    cr = cairo_create(surface);
    f = Frame{cr, k, fonts, defaultAccent, -1, -1, &hits, &hover};
    fill(bg);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  void fill(Color c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    cairo_paint(cr);
  }

  // The device pixel that holds the logical point (x, y).
  Color at(double x, double y) const { return device(int(std::floor(x * k_)), int(std::floor(y * k_))); }
  Color device(int x, int y) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return {uint8_t(p >> 16 & 255), uint8_t(p >> 8 & 255), uint8_t(p & 255), uint8_t(p >> 24)};
  }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }

  // The number of device pixels in the logical box [x0, x1) by [y0, y1) that differ from o's.
  int differences(const Surface& o, double x0, double y0, double x1, double y1) const {
    int n = 0;
    for (int y = int(y0 * k_); y < int(y1 * k_); y++)
      for (int x = int(x0 * k_); x < int(x1 * k_); x++) n += !(device(x, y) == o.device(x, y));
    return n;
  }
  // Whether every device pixel of the logical box is c.
  bool all(double x0, double y0, double x1, double y1, Color c) const {
    for (int y = int(y0 * k_); y < int(y1 * k_); y++)
      for (int x = int(x0 * k_); x < int(x1 * k_); x++)
        if (!(device(x, y) == c)) return false;
    return true;
  }

  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  Frame f;
  std::vector<Hit> hits;
  bool hover = false;

 private:
  double k_;
};

}  // namespace testing
}  // namespace kiln::ui

// The icon, drawn on a 256-unit square scaled to the size asked for, and the containers it ships in.
#include "ui/icon.h"

#include <cmath>
#include <cstring>

namespace kiln::ui {

namespace {

void setColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// An arch: straight sides from the bottom edge up to the spring line, a half circle over them.
void arch(cairo_t* cr, double left, double right, double bottom, double spring) {
  double r = (right - left) / 2;
  cairo_move_to(cr, left, bottom);
  cairo_line_to(cr, left, spring);
  cairo_arc(cr, left + r, spring, r, M_PI, 2 * M_PI);
  cairo_line_to(cr, right, bottom);
  cairo_close_path(cr);
}

void appendLE16(std::string& s, unsigned v) {
  s.push_back(char(v & 255));
  s.push_back(char(v >> 8 & 255));
}

void appendLE32(std::string& s, uint32_t v) {
  appendLE16(s, v & 0xffff);
  appendLE16(s, v >> 16);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void drawIcon(cairo_t* cr, double size, Color accent) {
  cairo_save(cr);
  cairo_scale(cr, size / 256, size / 256);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);

  roundedRect(cr, 8, 8, 240, 240, 44);  // the tile, in the header's colour
  setColor(cr, headerBand);
  cairo_fill(cr);

  cairo_rectangle(cr, 112, 40, 32, 40);  // the chimney
  arch(cr, 60, 196, 204, 132);           // the beehive body
  setColor(cr, accent);
  cairo_fill(cr);

  roundedRect(cr, 44, 196, 168, 16, 6);  // the hearth it stands on
  setColor(cr, lighten(accent, -60));
  cairo_fill(cr);

  arch(cr, 100, 156, 197, 162);  // the firing door, open
  setColor(cr, headerBand);
  cairo_fill(cr);

  cairo_move_to(cr, 128, 194);  // the fire inside: a flame, pointed at the top
  cairo_curve_to(cr, 108, 194, 106, 174, 118, 162);
  cairo_curve_to(cr, 122, 170, 126, 168, 128, 150);
  cairo_curve_to(cr, 142, 162, 150, 178, 142, 190);
  cairo_curve_to(cr, 139, 193, 134, 194, 128, 194);
  cairo_close_path(cr);
  setColor(cr, lighten(accent, 90));
  cairo_fill(cr);

  cairo_restore(cr);
}

cairo_surface_t* iconSurface(int size, Color accent) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  drawIcon(cr, size, accent);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

std::vector<uint8_t> iconRGBA(int size, Color accent) {
  cairo_surface_t* s = iconSurface(size, accent);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  std::vector<uint8_t> out(size_t(size) * size * 4);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      uint32_t p;
      std::memcpy(&p, data + y * stride + x * 4, 4);  // native-endian 0xAARRGGBB, premultiplied
      unsigned a = p >> 24;
      auto straight = [a](unsigned c) { return uint8_t(a == 0 ? 0 : (c * 255 + a / 2) / a); };
      uint8_t* o = &out[(size_t(y) * size + x) * 4];
      o[0] = straight(p >> 16 & 255);
      o[1] = straight(p >> 8 & 255);
      o[2] = straight(p & 255);
      o[3] = uint8_t(a);
    }
  }
  cairo_surface_destroy(s);
  return out;
}

Result<std::string> iconPNG(int size, Color accent) {
  cairo_surface_t* s = iconSurface(size, accent);
  std::string png;
  cairo_status_t st = cairo_surface_write_to_png_stream(s, appendBytes, &png);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) return Error::wrap("writing the icon PNG", Error::msg(cairo_status_to_string(st)));
  return png;
}

std::string icoFile(const std::vector<IcoEntry>& entries) {
  // ICONDIR, then one 16-byte ICONDIRENTRY per image, then the images; a width or height of 0 means 256.
  std::string out;
  appendLE16(out, 0);
  appendLE16(out, 1);
  appendLE16(out, unsigned(entries.size()));
  uint32_t offset = uint32_t(6 + 16 * entries.size());
  for (const IcoEntry& e : entries) {
    out.push_back(char(e.size >= 256 ? 0 : e.size));
    out.push_back(char(e.size >= 256 ? 0 : e.size));
    out.push_back(0);     // no palette
    out.push_back(0);     // reserved
    appendLE16(out, 1);   // colour planes
    appendLE16(out, 32);  // bits per pixel
    appendLE32(out, uint32_t(e.png.size()));
    appendLE32(out, offset);
    offset += uint32_t(e.png.size());
  }
  for (const IcoEntry& e : entries) out += e.png;
  return out;
}

}  // namespace kiln::ui

// The program's icon: a kiln in the accent colour on the header colour, drawn by the program itself so
// that the window, the notification, the package's PNGs and the Windows resource show the same pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sys/error.h"
#include "ui/canvas.h"

namespace kiln::ui {

// Draws the icon into the square (0, 0, size, size) of cr's user space. Paints nothing outside it.
void drawIcon(cairo_t* cr, double size, Color accent);

// The icon at size by size pixels as a Cairo ARGB32 image surface (premultiplied); the caller destroys it.
cairo_surface_t* iconSurface(int size, Color accent);

// The icon's pixels as straight (not premultiplied) RGBA bytes, row by row, 4 * size bytes a row.
std::vector<uint8_t> iconRGBA(int size, Color accent);

// The icon as a PNG file's bytes. Fails with "writing the icon PNG: " and Cairo's status text.
Result<std::string> iconPNG(int size, Color accent);

// A Windows .ico file holding one PNG-compressed image per entry (size in pixels, 1 to 256, and the
// PNG's bytes), in the order given.
struct IcoEntry {
  int size = 0;
  std::string png;
};
std::string icoFile(const std::vector<IcoEntry>& entries);

}  // namespace kiln::ui

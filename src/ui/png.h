// Writing a drawn surface as a PNG file.
#pragma once

#include <cairo.h>

#include <string>

#include "sys/error.h"

namespace kiln::ui {

// Writes the surface to path as a PNG (mode 0666 less the umask), through the program's own file opener so
// that any path works on Windows too (Cairo's own writer takes a narrow name there). "write PATH: cause"
// on failure; a partly written file is removed.
Error writePng(cairo_surface_t* surface, const std::string& path);

}  // namespace kiln::ui

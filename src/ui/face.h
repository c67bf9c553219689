// The inside of the font cache, shared by fonts.cpp and text.cpp.
#pragma once

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ui/canvas.h"

namespace kiln::ui {

// One face at one pixel size: a FreeType face for HarfBuzz and the metrics, and a Cairo scaled font over
// a second FreeType face of the same bytes, so that Cairo's sizing never disturbs the shaper's.
struct Face {
  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face();

  double pixelSize = 0;
  double ascent = 0;  // device pixels from the top of the line box to the baseline
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
};

struct Fonts::Impl {
  ~Impl();
  std::shared_ptr<const std::string> bytes[3];
  std::map<std::pair<int, int>, std::unique_ptr<Face>> faces;
  hb_buffer_t* buffer = nullptr;  // reused for every shaping
};

}  // namespace kiln::ui

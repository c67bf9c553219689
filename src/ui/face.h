// The inside of the font cache, shared by fonts.cpp and text.cpp.
#pragma once

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/canvas.h"

namespace kiln::ui {

// A line shaped once: its advance and its glyphs placed from a pen at 0, both in device pixels.
struct Shaped {
  struct Glyph {
    unsigned long index;
    double x, y;  // (pen + x offset) / 64 and y offset / 64
  };
  double advance = 0;
  std::vector<Glyph> glyphs;
};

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
  // The lines this face has shaped: the same texts come back frame after frame (titles, labels, and the
  // candidates fit and wrap measure), and shaping is a third of drawing a text. Emptied when it grows
  // past a few thousand lines or a few megabytes; a line too big to keep is held in `uncached` until
  // the next shaping.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Shaped, TextHash, std::equal_to<>> shaped;
  size_t shapedBytes = 0;  // what `shaped` holds, text and glyphs
  Shaped uncached;
};

struct Fonts::Impl {
  ~Impl();
  std::shared_ptr<const std::string> bytes[3];
  std::map<std::pair<int, int>, std::unique_ptr<Face>> faces;
  hb_buffer_t* buffer = nullptr;  // reused for every shaping
  size_t shapedBytes = 0;         // bytes of text given to the shaper so far, for tests and benchmarks
};

}  // namespace kiln::ui

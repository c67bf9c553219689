// Drawing, measuring, wrapping and shortening text. Text is shaped by HarfBuzz (left to right, default
// script and language) and drawn glyph by glyph through Cairo at the positions the shaper gives.
#include <algorithm>
#include <vector>

#include "ui/face.h"
#include "ui/utf8.h"

namespace kiln::ui {

namespace {

constexpr size_t maxShaped = 4096;  // lines kept per face

// Shapes one line (no line breaks), or finds it shaped before.
const Shaped& shaped(Fonts::Impl& fonts, Face& face, std::string_view line) {
  auto it = face.shaped.find(line);
  if (it != face.shaped.end()) return it->second;
  if (face.shaped.size() >= maxShaped) face.shaped.clear();
  Shaped out;
  if (!line.empty()) {
    hb_buffer_t* buf = fonts.buffer;
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, line.data(), int(line.size()), 0, int(line.size()));
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(face.hb, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    double pen = 0;
    out.glyphs.resize(n);
    for (unsigned i = 0; i < n; i++) {
      out.glyphs[i] = {info[i].codepoint, (pen + pos[i].x_offset) / 64.0, pos[i].y_offset / 64.0};
      pen += pos[i].x_advance;
    }
    out.advance = pen / 64.0;
  }
  return face.shaped.emplace(std::string(line), std::move(out)).first->second;
}

// The advance of one line in device pixels; with glyphs set, also its glyphs placed from the pen
// position (x, baseline).
double shape(Fonts::Impl& fonts, Face& face, std::string_view line, std::vector<cairo_glyph_t>* glyphs,
             double x = 0, double baseline = 0) {
  if (line.empty()) {
    if (glyphs) glyphs->clear();
    return 0;
  }
  const Shaped& s = shaped(fonts, face, line);
  if (glyphs) {
    glyphs->resize(s.glyphs.size());
    for (size_t i = 0; i < s.glyphs.size(); i++) {
      (*glyphs)[i].index = s.glyphs[i].index;
      (*glyphs)[i].x = x + s.glyphs[i].x;
      (*glyphs)[i].y = baseline - s.glyphs[i].y;
    }
  }
  return s.advance;
}

// Calls fn for every line of s (split at "\n").
template <class Fn>
void eachLine(std::string_view s, Fn fn) {
  for (;;) {
    size_t nl = s.find('\n');
    fn(s.substr(0, nl));
    if (nl == std::string_view::npos) return;
    s.remove_prefix(nl + 1);
  }
}

}  // namespace

void text(Frame& f, std::string_view s, double x, double y, double size, int kind, Color c) {
  if (s.empty()) return;
  Face& face = f.fonts->face(f.k, size, kind);
  double ox = double(float(x * f.k)), baseline = double(float(y * f.k)) + face.ascent;
  cairo_set_scaled_font(f.cr, face.scaled);
  cairo_set_source_rgba(f.cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
  std::vector<cairo_glyph_t> glyphs;
  // No line spacing: a second line would land on the first, as the interface never draws one.
  eachLine(s, [&](std::string_view line) {
    shape(*f.fonts->impl(), face, line, &glyphs, ox, baseline);
    if (!glyphs.empty()) cairo_show_glyphs(f.cr, glyphs.data(), int(glyphs.size()));
  });
}

double width(Frame& f, std::string_view s, double size, int kind) {
  if (s.empty()) return 0;
  Face& face = f.fonts->face(f.k, size, kind);
  double widest = 0;
  eachLine(s, [&](std::string_view line) {
    widest = std::max(widest, shape(*f.fonts->impl(), face, line, nullptr));
  });
  return widest / f.k;
}

std::vector<std::string> wrap(Frame& f, std::string_view s, double size, int kind, double w) {
  std::vector<std::string> out;
  eachLine(s, [&](std::string_view paragraph) {
    std::string line;
    for (const std::string& word : words(paragraph)) {
      if (!line.empty() && width(f, line + " " + word, size, kind) > w) {
        out.push_back(std::move(line));
        line = word;
      } else {
        if (!line.empty()) line += ' ';
        line += word;
      }
    }
    out.push_back(std::move(line));
  });
  return out;
}

std::string fit(Frame& f, std::string_view s, double size, int kind, double w) {
  std::vector<char32_t> cps = codePoints(s);
  size_t L = cps.size();
  size_t n = L / 2;
  std::string t(s);
  while (n > 4 && width(f, t, size, kind) > w) {
    size_t b = n / 2;
    t = encode(cps, 0, b) + " \u2026 " + encode(cps, L - b, L);
    n--;
  }
  return t;
}

}  // namespace kiln::ui

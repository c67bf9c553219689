// Drawing, measuring, wrapping and shortening text. Text is shaped by HarfBuzz (left to right, default
// script and language) and drawn glyph by glyph through Cairo at the positions the shaper gives.
#include <algorithm>
#include <vector>

#include "ui/face.h"
#include "ui/largest_fitting.h"
#include "ui/utf8.h"

namespace kiln::ui {

namespace {

// What the shaped lines of one face may hold: so many lines, and so many bytes of text and glyphs.
constexpr size_t maxShaped = 4096;
constexpr size_t maxShapedBytes = size_t(8) << 20;

size_t bytesOf(std::string_view line, const Shaped& s) {
  return line.size() + s.glyphs.size() * sizeof(Shaped::Glyph) + 64;
}

// Shapes one line (no line breaks), or finds it shaped before. The result stays valid until the next
// call for this face.
const Shaped& shaped(Fonts::Impl& fonts, Face& face, std::string_view line) {
  auto it = face.shaped.find(line);
  if (it != face.shaped.end()) return it->second;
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
  fonts.shapedBytes += line.size();
  size_t bytes = bytesOf(line, out);
  if (bytes > maxShapedBytes / 8) {
    // Too big to keep: it would push out everything else.
    face.uncached = std::move(out);
    return face.uncached;
  }
  if (face.shaped.size() >= maxShaped || face.shapedBytes + bytes > maxShapedBytes) {
    face.shaped.clear();
    face.shapedBytes = 0;
  }
  face.shapedBytes += bytes;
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
  if (f.drawing) f.drawing->texts.push_back({x, y, x + width(f, s, size, kind), y + 1.25 * size, std::string(s)});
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
    std::vector<std::string> ws = words(paragraph);
    if (ws.empty()) {
      out.emplace_back();
      return;
    }
    auto joined = [&](size_t from, size_t n) {
      std::string line = ws[from];
      for (size_t i = from + 1; i < from + n; i++) line += ' ' + ws[i];
      return line;
    };
    // Each line takes as many words as fit, at least one: the first n words that fit are found by
    // measuring candidate lines, never the rest of the paragraph.
    for (size_t from = 0; from < ws.size();) {
      size_t n = largestFitting(1, ws.size() - from,
                                [&](size_t k) { return width(f, joined(from, k), size, kind) <= w; });
      out.push_back(joined(from, n));
      from += n;
    }
  });
  return out;
}

std::string fit(Frame& f, std::string_view s, double size, int kind, double w) {
  std::vector<char32_t> cps = codePoints(s);
  size_t L = cps.size();
  size_t half = L / 2;
  if (half <= 4) return std::string(s);
  // The shortest prefix that is already too wide: when there is one, s is too wide as well, and the
  // kept halves are shorter than it. Its length doubles, so a long text costs what fits, not its size.
  size_t tooWide = 0;
  for (size_t n = 16;; n *= 2) {
    if (n >= L) {
      if (width(f, s, size, kind) <= w) return std::string(s);
      tooWide = L;
      break;
    }
    if (width(f, encode(cps, 0, n), size, kind) > w) {
      tooWide = n;
      break;
    }
  }
  auto candidate = [&](size_t b) { return encode(cps, 0, b) + " \u2026 " + encode(cps, L - b, L); };
  // The halves keep b code points each, at most half / 2 and at least 2; the largest b that fits.
  size_t top = std::min(half / 2, tooWide - 1);
  if (top <= 2) return candidate(2);
  size_t b = largestFitting(2, top, [&](size_t k) { return width(f, candidate(k), size, kind) <= w; });
  return candidate(b);
}

}  // namespace kiln::ui

#include "ui/fit_text.h"

#include <algorithm>

#include "ui/largest_fitting.h"
#include "ui/utf8.h"

namespace kiln::ui {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// The longest prefix of `line` (with bounds its grapheme bounds) that fits w followed by "…", keeping
// at most `most` clusters; empty when "…" alone is too wide.
std::string cutEnd(Frame& f, std::string_view line, const std::vector<size_t>& bounds, size_t most,
                   double size, int kind, double w) {
  auto candidate = [&](size_t n) {
    // White space before the cut would stand between the text and "…".
    while (n > 0) {
      std::vector<char32_t> last = codePoints(line.substr(bounds[n - 1], bounds[n] - bounds[n - 1]));
      if (last.empty() || !isSpace(last[0])) break;
      n--;
    }
    return std::string(line.substr(0, bounds[n])) + std::string(ellipsis);
  };
  auto fits = [&](size_t n) { return width(f, candidate(n), size, kind) <= w; };
  if (!fits(0)) return "";
  return candidate(largestFitting(0, most, fits));
}

}  // namespace

Fitted fitEnd(Frame& f, std::string_view s, double size, int kind, double w) {
  if (s.empty()) return {};
  size_t nl = s.find('\n');
  std::string_view line = s.substr(0, nl);
  std::vector<size_t> bounds = graphemeBounds(line);
  size_t n = bounds.size() - 1;  // clusters in the line
  size_t most = n;
  if (nl == std::string_view::npos) {
    // Whether the line fits, measured on prefixes that double in length: the shortest one already too
    // wide bounds the cut, so a long text costs what is kept, not its size.
    for (size_t g = 16;; g *= 2) {
      if (g >= n) {
        if (width(f, line, size, kind) <= w) return {std::string(line), false};
        most = n - 1;
        break;
      }
      if (width(f, line.substr(0, bounds[g]), size, kind) > w) {
        most = g - 1;
        break;
      }
    }
  }
  return {cutEnd(f, line, bounds, most, size, kind, w), true};
}

Wrapped wrapAtMost(Frame& f, std::string_view s, double size, int kind, double w, size_t maxLines) {
  maxLines = std::max<size_t>(maxLines, 1);
  Wrapped out;
  for (const std::string& line : wrap(f, s, size, kind, w)) {
    if (out.lines.size() > maxLines) break;  // enough to know that the text is cut
    if (width(f, line, size, kind) <= w) {
      out.lines.push_back(line);
      continue;
    }
    // One word wider than w: as many clusters on each line as fit, at least one.
    std::vector<size_t> bounds = graphemeBounds(line);
    size_t n = bounds.size() - 1;
    for (size_t from = 0; from < n && out.lines.size() <= maxLines;) {
      auto piece = [&](size_t k) {
        return std::string_view(line).substr(bounds[from], bounds[from + k] - bounds[from]);
      };
      size_t k = largestFitting(1, n - from, [&](size_t k) { return width(f, piece(k), size, kind) <= w; });
      out.lines.emplace_back(piece(k));
      from += k;
    }
  }
  if (out.lines.size() <= maxLines) return out;
  out.lines.resize(maxLines);
  std::string& last = out.lines.back();
  std::vector<size_t> bounds = graphemeBounds(last);
  last = cutEnd(f, last, bounds, bounds.size() - 1, size, kind, w);
  out.shortened = true;
  return out;
}

}  // namespace kiln::ui

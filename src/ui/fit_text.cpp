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
  auto enough = [&] { return out.lines.size() > maxLines; };  // enough to know that the text is cut
  for (size_t start = 0; start <= s.size() && !enough();) {
    size_t nl = s.find('\n', start);
    std::string_view paragraph = s.substr(start, nl == std::string_view::npos ? nl : nl - start);
    start = nl == std::string_view::npos ? s.size() + 1 : nl + 1;
    std::vector<std::string> ls = wrap(f, paragraph, size, kind, w);
    for (size_t i = 0; i < ls.size() && !enough(); i++) {
      const std::string& line = ls[i];
      if (width(f, line, size, kind) <= w) {
        out.lines.push_back(line);
        continue;
      }
      // One word wider than w: as many clusters on each line as fit, at least one.
      std::vector<size_t> bounds = graphemeBounds(line);
      size_t n = bounds.size() - 1;
      std::string tail;
      for (size_t from = 0; from < n && !enough();) {
        size_t k = largestFitting(1, n - from, [&](size_t k) {
          return width(f, std::string_view(line).substr(bounds[from], bounds[from + k] - bounds[from]), size,
                       kind) <= w;
        });
        tail = line.substr(bounds[from], bounds[from + k] - bounds[from]);
        from += k;
        if (from < n) out.lines.push_back(tail);
      }
      if (enough()) break;
      if (i + 1 == ls.size()) {
        out.lines.push_back(tail);
        break;
      }
      // The words after the word's last piece go on its line, as far as they fit: the rest of the
      // paragraph is wrapped again from that piece.
      std::string rest = tail;
      for (size_t j = i + 1; j < ls.size(); j++) rest += ' ' + ls[j];
      ls = wrap(f, rest, size, kind, w);
      i = size_t(-1);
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

/*
 * A tooltip is laid out first and painted second, with a TooltipLayout carrying the result between
 * the two steps. The text is wrapped before anything is placed, because the number of lines gives
 * the height and the height decides which side of the anchor is used. Both steps need a frame with
 * the same fonts and scale, since the box is sized to the measured lines.
 */
#include "ui/tooltip.h"

#include <algorithm>
#include <cmath>

#include "ui/fit_text.h"

namespace kiln::ui {

namespace {

constexpr int margin = 4;  // from the window's edges
constexpr int gap = 6;     // from the anchor
constexpr int padX = 10, padY = 6;
constexpr double lineStep = 17;
constexpr double lineBox = 1.25 * tooltipSize;

// v moved into [lo, hi]; lo when the range is empty.
int clampInto(int v, int lo, int hi) {
  // The lower bound is applied last, so a box too big for the window keeps its top or left margin
  // and runs over the far one.
  return std::max(lo, std::min(v, hi));
}

}  // namespace

TooltipLayout tooltipLayout(Frame& f, std::string_view text, Rect anchor, Rect window) {
  TooltipLayout t;
  t.lineStep = lineStep;
  int maxW = std::min(tooltipMaxWidth, window.maxX - window.minX - 2 * margin);
  double wrapW = std::max(1, maxW - 2 * padX);
  auto height = [](size_t lines) {
    // One line takes ceil(16.25) + 12 = 29 and two take ceil(33.25) + 12 = 46. The count must be
    // at least 1, as lines - 1 is unsigned.
    return int(std::ceil(double(lines - 1) * lineStep + lineBox)) + 2 * padY;
  };
  // As many lines as the window holds between its margins.
  int tallest = window.maxY - window.minY - 2 * margin;
  // In a window 120 high tallest is 112: five lines take 97 and six take 114, so the limit is 5.
  size_t maxLines = 1;
  while (height(maxLines + 1) <= tallest) maxLines++;
  t.lines = wrapAtMost(f, text, tooltipSize, tooltipKind, wrapW, maxLines).lines;
  double widest = 0;
  for (const std::string& line : t.lines) widest = std::max(widest, width(f, line, tooltipSize, tooltipKind));
  int w = int(std::ceil(widest)) + 2 * padX;
  int h = height(t.lines.size());

  int top = window.minY + margin, bottom = window.maxY - margin;
  int y = anchor.maxY + gap;
  if (y + h > bottom) {
    int above = anchor.minY - gap - h;
    if (above >= top) {
      y = above;
    } else if (anchor.minY - top > bottom - anchor.maxY) {
      y = clampInto(above, top, bottom - h);
    } else {
      // Equal room on both sides ends here too, keeping the box as low as the margin lets it.
      y = clampInto(y, top, bottom - h);
    }
  }
  int x = (anchor.minX + anchor.maxX - w) / 2;
  x = clampInto(x, window.minX + margin, window.maxX - margin - w);
  t.box = {x, y, x + w, y + h};
  t.textX = x + padX;
  t.textY = y + padY;
  return t;
}

void drawTooltip(Frame& f, const TooltipLayout& t) {
  double x = t.box.minX, y = t.box.minY, w = t.box.maxX - t.box.minX, h = t.box.maxY - t.box.minY;
  round(f, x, y, w, h, 6, outline);  // reads over a card as well as over the background
  round(f, x + 1, y + 1, w - 2, h - 2, 5, panel);
  for (size_t i = 0; i < t.lines.size(); i++) {
    text(f, t.lines[i], t.textX, t.textY + double(i) * t.lineStep, tooltipSize, tooltipKind, ink);
  }
}

void tooltip(Frame& f, std::string_view s, Rect anchor, Rect window) {
  drawTooltip(f, tooltipLayout(f, s, anchor, window));
}

}  // namespace kiln::ui

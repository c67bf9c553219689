// A tooltip drawn by the program: the whole text of a shortened title or label, in a panel beside its
// target that stays inside the window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas.h"

namespace kiln::ui {

// The text's size and kind, and the panel's widest box, in logical pixels.
inline constexpr double tooltipSize = 13;
inline constexpr int tooltipKind = regular;
inline constexpr int tooltipMaxWidth = 360;

// Where a tooltip goes and what it shows.
struct TooltipLayout {
  Rect box;                        // the panel, inside the window (4 px from its edges)
  std::vector<std::string> lines;  // the text wrapped to the panel; the last ends in "…" when the window
                                   // holds no more lines
  double textX = 0, textY = 0;     // the top left of the first line's box
  double lineStep = 0;             // from one line's top to the next
};

// Lays out the text for the target `anchor` in a window of bounds `window` (both logical): wrapped to
// at most tooltipMaxWidth (less when the window is narrower), placed 6 px below the anchor, or above it
// when there is no room below, or on the side with more room (over the anchor) when it fits neither;
// centred on the anchor, then shifted left or right to stay inside. Measures with f, draws nothing.
TooltipLayout tooltipLayout(Frame& f, std::string_view text, Rect anchor, Rect window);

// Draws a layout: a panel with a one-pixel edge in outline, the lines in ink.
void drawTooltip(Frame& f, const TooltipLayout& t);

// tooltipLayout, then drawTooltip; call it last in a frame, so that nothing is drawn over it.
void tooltip(Frame& f, std::string_view text, Rect anchor, Rect window);

}  // namespace kiln::ui

// Text fitted to its box by cutting its end: titles, notes, labels and game names end in "…" when they
// are too wide (paths keep their middle instead: fit() in ui/canvas.h). Widths are the shaped widths of
// width() at the frame's scale, so a result drawn with text() at the same size and kind never passes w.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas.h"

namespace kiln::ui {

// A text as it is drawn, and whether it lost anything: then the caller offers the whole text in a
// tooltip (ui/tooltip.h).
struct Fitted {
  std::string text;
  bool shortened = false;
  bool operator==(const Fitted&) const = default;
};

// The first line of s (up to its first "\n") when it fits w and is all of s; otherwise the longest
// prefix of that line, cut between grapheme clusters and without trailing white space, followed by "…",
// that fits w. Empty when not even "…" fits (shortened unless s is empty).
Fitted fitEnd(Frame& f, std::string_view s, double size, int kind, double w);

// Lines fitted to a box.
struct Wrapped {
  std::vector<std::string> lines;
  bool shortened = false;
};

// wrap(), with every line fitting w: a word wider than w alone is broken between grapheme clusters
// across lines; when that gives more than maxLines lines (at least 1), the first maxLines are kept and
// the last of them ends in "…" (shortened). It wraps all of s first, so it is for titles, names and
// messages, not for a whole log.
Wrapped wrapAtMost(Frame& f, std::string_view s, double size, int kind, double w, size_t maxLines);

}  // namespace kiln::ui

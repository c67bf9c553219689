// What the all-games picker knows of the catalog, and the geometry of its scrolled list, which the page
// draws and the keyboard and the wheel move.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "ui/canvas.h"

namespace kiln::app {

// The distinct platforms of the entries, most games first, ties in order of first appearance.
std::vector<std::string> platforms(const std::vector<manifest::Entry>& entries);
// Whether repo's state file records a finished build.
bool built(const std::string& repo);

// Whether the picker lists a game of this title and platform under the platform filter plat ("" for
// all) and the typed filter query: query is found in the title, letter case aside.
bool listed(const std::string& title, const std::string& platform, const std::string& plat,
            const std::string& query);

// The list: three games a row, rows 38 apart from y 158, ten rows in view (down to y 532).
inline constexpr size_t pickColumns = 3;
inline constexpr int pickListTop = 158, pickRowHeight = 38;
inline constexpr size_t pickRowsShown = 10;
inline constexpr int pickListBottom = pickListTop + int(pickRowsShown) * pickRowHeight - 6;

// The rows n listed games take.
inline size_t pickRows(size_t n) {
  return (n + pickColumns - 1) / pickColumns;
}
// The first row in view can be 0 to this.
inline size_t pickLastTop(size_t n) {
  size_t rows = pickRows(n);
  return rows > pickRowsShown ? rows - pickRowsShown : 0;
}
// The target name of catalog game i in the list, and the game a target name names.
std::string pickTargetId(size_t i);
std::optional<size_t> pickTargetGame(const std::string& id);

// The scroll bar beside the list when it holds more rows than it shows: its track, and the thumb for
// the first row in view `top`.
struct ScrollBar {
  ui::Rect track, thumb;
};
std::optional<ScrollBar> pickScrollBar(size_t n, size_t top);
// The first row in view that a press at logical height y on the track asks for: the thumb centred there.
size_t pickTopAt(size_t n, int y);

}  // namespace kiln::app

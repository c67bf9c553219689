// The product's own names: the caption of message boxes, the log header and the window titles.
#pragma once

namespace kiln::sys {

// The program with one game embedded.
inline constexpr char productName[] = "kiln installer";
// The same program in all-games mode.
inline constexpr char launcherName[] = "kiln launcher";

}  // namespace kiln::sys

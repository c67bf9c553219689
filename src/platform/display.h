// Whether a window can be shown at all, asked before anything else happens.
#pragma once

#include <string>

namespace kiln::platform {

// Whether the window library reaches a display. Where it cannot, SDL falls back on its off-screen or
// dummy driver and every frame is drawn where nobody sees it: such a driver counts as no display unless
// SDL_VIDEODRIVER asked for it. driverAsked is SDL_VIDEODRIVER's value (empty: unset).
bool displayReachable(const std::string& driverAsked);

// Whether a driver that the window library chose by itself shows nothing anywhere.
bool invisibleDriver(const std::string& driver);

// What the program prints, on its own line, when displayReachable is false.
inline constexpr const char* noDisplayText =
    "kiln: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset or cannot be reached).";

}  // namespace kiln::platform

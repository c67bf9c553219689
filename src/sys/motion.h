// Whether the system asks for less motion on the screen: Windows' "Animation effects" turned off
// (SPI_GETCLIENTAREAANIMATION), the desktop's "enable-animations" setting (org.gnome.desktop.interface)
// turned off, read through the settings portal, on Linux.
#pragma once

#include <functional>
#include <optional>

namespace kiln::sys {

// The setting now, blocking (on Linux a bus call of a few seconds at most): true when the system asks
// for reduced motion, false when it allows animations, nullopt when it does not say.
std::optional<bool> reducedMotion();

// Reads the setting on a background task of its own and hands what it says to seen, on that task: the
// first read, when the system says, then on Linux each change the portal signals, until seen returns
// false or the session bus goes away. Nothing at all when the system does not say. On Windows the first
// read alone.
void followReducedMotion(std::function<bool(bool reduced)> seen);

}  // namespace kiln::sys

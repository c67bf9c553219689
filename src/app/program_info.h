// What this program is: its version and commit, its build-time mode, its system and processor, and the
// names it shows for itself.
#pragma once

#include <string>

namespace kiln::app {

// The program's version, fixed when it is built.
const std::string& version();
// The reference the project's own repository is built at. Fixed when the program is built; a successful
// pick in all-games mode replaces it with the release tag (frame thread only).
std::string& commit();
// The build-time all-games value ("true" or "false").
const std::string& allValue();

#ifdef _WIN32
inline constexpr bool windows = true;
#else
inline constexpr bool windows = false;
#endif

// Processor name in the usual short form ("amd64", "arm64").
const char* archName();

// Whether start-up asks the code host for a newer release: a release version ("v..."), not the
// screenshot tour, not all-games mode.
bool updateCheckAllowed(const std::string& version, const std::string& shots, bool allGames);

// The name the program shows for itself: sys::productName, or sys::launcherName in all-games mode;
// capitalised, it begins a sentence or stands alone (a notification's sender).
std::string productName(bool allGames, bool capitalised = false);
// The window title: "<game title> — <product name> <version>", or the capitalised product name and the
// version alone when there is no game title (all-games mode before a pick).
std::string windowTitle(const std::string& gameTitle, bool allGames);

}  // namespace kiln::app

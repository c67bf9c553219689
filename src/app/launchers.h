// Finding the launcher scripts a finished build left in its folder.
#pragma once

#include <string>
#include <vector>

namespace kiln::app {

// The extensions that mark a launcher script: ".cmd", ".lnk" and ".bat" on Windows, ".sh" and
// ".command" elsewhere.
std::vector<std::string> launcherExtensions(bool onWindows);

// The paths that the path pattern gives (manifest::glob) whose lower-cased extension is one of exts,
// sorted by bytes.
std::vector<std::string> launcherScripts(const std::string& pattern, const std::vector<std::string>& exts);

}  // namespace kiln::app

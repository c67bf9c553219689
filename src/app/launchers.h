// Finding the launcher scripts a finished build left in its folder.
#pragma once

#include <string>
#include <vector>

namespace kiln::app {

// The extensions that mark a launcher script: ".cmd", ".lnk" and ".bat" on Windows, ".sh" and
// ".command" elsewhere.
std::vector<std::string> launcherExtensions(bool onWindows);

// The paths that the path pattern play, taken inside folder, gives (manifest::glob: the folder's own name
// is never a pattern) whose lower-cased extension is one of exts, sorted by bytes. Only paths inside
// folder count: a pattern that leaves it ("../../elsewhere/*", an absolute one) finds nothing, since a
// manifest can come from the network.
std::vector<std::string> launcherScripts(const std::string& folder, const std::string& play,
                                         const std::vector<std::string>& exts);

}  // namespace kiln::app

// Where Steam keeps its libraries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiln::manifest {

// Every Steam folder that exists, each followed by the library folders its steamapps/libraryfolders.vdf
// lists, in search order, repeats kept.
std::vector<std::string> steamLibraries();

// The "path" values of a libraryfolders.vdf text, in file order, doubled backslashes collapsed.
std::vector<std::string> vdfPaths(std::string_view text);

}  // namespace kiln::manifest

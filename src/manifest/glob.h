// Expanding a path pattern into the existing paths it names.
#pragma once

#include <string>
#include <vector>

namespace kiln::manifest {

// The paths inside folder that the relative pattern matches, each folder joined to what matched. The
// folder is taken as written, never as a pattern: a build folder named "Games [SSD]" or "a*b" is just a
// name; "" is the current folder (and the matches are then relative). Each element of pattern with a
// wildcard ("*", "?", "[" or a backslash escape; see name_match.h) is matched with exact letter case
// against the names in its folder, hidden names included; the others are taken as written. Folders match
// as well as files. Matches come in name order within each folder. A malformed pattern, or a folder
// that does not exist or cannot be read, gives no matches. A pattern without wildcards gives itself
// when that path exists.
std::vector<std::string> glob(const std::string& folder, const std::string& pattern);

}  // namespace kiln::manifest

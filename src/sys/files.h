// File-system steps shared by several parts.
#pragma once

#include <string>

#include "sys/error.h"

namespace kiln::sys {

// Creates path and its missing parents with this mode (before the umask), like mkdir -p.
Error makeDirs(const std::string& path, unsigned mode = 0755);

// Renames from over to in one step, replacing an existing file (on Windows too, where a plain rename
// refuses an existing target).
Error replaceFile(const std::string& from, const std::string& to);

}  // namespace kiln::sys

// File-system steps shared by several parts.
#pragma once

#include <optional>
#include <string>

#include "sys/error.h"

namespace kiln::sys {

// Creates path and its missing parents with this mode (before the umask), like mkdir -p.
Error makeDirs(const std::string& path, unsigned mode = 0755);

// Opens path like open(2) (flags from <fcntl.h>), never inherited by started programs; on Windows through
// the UTF-16 call and in binary mode, so that paths outside the ANSI code page work. -1 and errno on failure.
int openFile(const std::string& path, int flags, unsigned mode = 0644);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Renames from over to in one step, replacing an existing file (on Windows too, where a plain rename
// refuses an existing target).
Error replaceFile(const std::string& from, const std::string& to);

}  // namespace kiln::sys

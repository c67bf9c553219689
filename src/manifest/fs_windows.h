// The file-system questions of game matching and globbing, asked through the UTF-16 Windows API so that
// names outside the ANSI code page survive.
#pragma once

#include <functional>
#include <string>

namespace kiln::manifest::winfs {

enum class Kind { missing, file, folder };

// What path is; links (reparse points) are followed when follow is set. Every failure is missing.
Kind kindOf(const std::string& path, bool follow);

// Calls each with every name in dir (not "." and "..") and whether the listing reports it as a folder,
// until each returns false; a symbolic link or junction is never reported as a folder, as a listing
// elsewhere reports a link by its own type. False when the folder cannot be opened.
bool listFolder(const std::string& dir,
                const std::function<bool(const std::string& name, bool folder)>& each);

}  // namespace kiln::manifest::winfs

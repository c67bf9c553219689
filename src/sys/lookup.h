// What is at a path and what a folder holds, asked of the file system. On Windows through the UTF-16
// calls, so that names outside the ANSI code page survive.
#pragma once

#include <functional>
#include <string>

namespace kiln::sys {

enum class FileKind { missing, file, folder };

// What path is; links are followed when follow is set, else a link is a file. Every failure (an empty
// path too) is missing.
FileKind kindOf(const std::string& path, bool follow);

// The path exists and is a folder (links followed). Every failure is false.
bool isDir(const std::string& path);
// The path exists and is not a folder (links followed). Every failure is false.
bool fileExists(const std::string& path);

// Calls each with every name in dir (not "." and "..") and whether it is a folder, until each returns
// false. A symbolic link (or, on Windows, a junction) is never a folder, whatever it points to, as the
// listing reports it by its own type. False when the folder cannot be opened; the names read before a
// failure later in the listing have been given.
bool listFolder(const std::string& dir, const std::function<bool(const std::string& name, bool folder)>& each);

}  // namespace kiln::sys

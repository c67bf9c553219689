// The Windows shell's own interfaces, called directly: the common item dialog in folder mode, shell links
// (.lnk files) and the known folders they go in, and handing a file, folder or address to its default
// program. Elsewhere every call fails with "not on this system", so the callers keep one code path.
#pragma once

#include <optional>
#include <string>

#include "sys/error.h"

namespace kiln::sys {

// Asks for one folder with the system's folder picker, owned by the native window owner (an HWND, or
// nullptr) and opened on start when that folder exists. Blocks until the user answers; it initialises
// COM apartment-threaded on the calling thread, so call it from a background task of its own. Gives the
// chosen folder's file-system path, or nullopt when the user cancelled. An error means the dialog could
// not be created or shown at all, so the caller may try another: "the folder picker: <cause>".
Result<std::optional<std::string>> pickFolderDialog(void* owner, const std::string& title, const std::string& start);

enum class KnownFolder { desktop, programs };

// The user's Desktop (where Explorer shows it, also when it was moved, as to OneDrive) or the Start
// menu's Programs folder.
Result<std::string> knownFolder(KnownFolder which);

struct ShellLink {
  std::string target;   // the program or script the link starts
  std::string workDir;  // the folder it starts in
  std::string icon;     // the file whose first icon the link shows; empty: the target's own
};

// Writes link as the shell link file path (replacing one that is there). Call it on a thread where COM
// is initialised apartment-threaded, or on none. Errors carry the shell's own words.
Error writeShellLink(const std::string& path, const ShellLink& link);
// What the shell link file path points at and where it starts.
Result<ShellLink> readShellLink(const std::string& path);

// The full path of this program's own file (whose resources hold its icon).
Result<std::string> programFile();

// Hands target to the program the system opens it with (a folder to the file manager, a file to its
// program, an address to the browser) and returns once the system has started it or refused. Blocks
// while the shell looks the program up: call it from a background task. The error is the shell's reason.
Error shellOpen(const std::string& target);

}  // namespace kiln::sys

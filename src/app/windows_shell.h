// What the Windows build does for the desktop: the fallback folder dialog and a launcher in its own
// console window (system programs, as plain command records, so that they can be checked on any system),
// and the shortcuts (shell links, through the system's interface). The dialog's title travels in the
// environment (PICK_TITLE), never inside the script. dialogs.cpp and desktop.cpp use them on Windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sys/shell.h"
#include "term/term.h"

namespace kiln::app {

// powershell's folder browser with title as its description; prints the chosen folder in UTF-8, nothing
// on cancel. Only for when the system's own folder picker cannot be made.
term::Command windowsFolderDialog(const std::string& title);

// cmd /c start "" <file name> in the launcher's folder: the script opens in a console window of its own
// and cmd returns at once. Only the file name is passed, so a folder with spaces needs no quoting.
term::Command windowsPlay(const std::string& launcher);

// The system calls the shortcuts need; tests give their own.
struct LinkSystem {
  std::function<Result<std::string>(sys::KnownFolder)> folder = sys::knownFolder;
  std::function<Error(const std::string& path, const sys::ShellLink& link)> write = sys::writeShellLink;
};

// One shell link per launcher on the desktop and one in the Start menu's Programs folder, each named after
// the launcher's file name without its extension + ".lnk" (a link of that name is rewritten), starting
// the launcher in its own folder and showing icon. Stops at the first failure. Gives the message line:
// "Shortcuts to <title> are on the desktop and in the Start menu.", or which shortcut failed and why.
std::string windowsShortcuts(const std::vector<std::string>& launchers, const std::string& title,
                             const std::string& icon, const LinkSystem& system = {});

// The folder part of a Windows path, either slash separating: "C:\" for a file in a drive's root, "" for a
// bare name.
std::string windowsFolderOf(const std::string& path);
// The last element of a Windows path.
std::string windowsFileName(const std::string& path);

}  // namespace kiln::app

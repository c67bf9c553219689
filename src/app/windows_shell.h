// The system programs the Windows build starts for the desktop: the folder dialog, a launcher in its own
// console window, the shortcut maker and the default handler. Texts for the scripts travel in the
// environment (PICK_TITLE, TARGETS), never inside the script. Plain command records, so that they can be
// checked on any system; dialogs.cpp and desktop.cpp run them on Windows.
#pragma once

#include <string>
#include <vector>

#include "term/term.h"

namespace kiln::app {

// powershell's folder browser with title as its description; prints the chosen folder in UTF-8, nothing
// on cancel.
term::Command windowsFolderDialog(const std::string& title);

// cmd /c start "" <file name> in the launcher's folder: the script opens in a console window of its own
// and cmd returns at once. Only the file name is passed, so a folder with spaces needs no quoting.
term::Command windowsPlay(const std::string& launcher);

// powershell making one desktop shortcut per launcher (file name without extension + ".lnk", the
// launcher's folder as working folder); the paths go in TARGETS, joined by "|".
term::Command windowsShortcuts(const std::vector<std::string>& launchers);

// rundll32 url.dll,FileProtocolHandler: a folder in the file manager, a file with its program, a web
// address in the browser.
term::Command windowsOpen(const std::string& target);

// The folder part of a Windows path, either slash separating: "C:\" for a file in a drive's root, "" for a
// bare name.
std::string windowsFolderOf(const std::string& path);
// The last element of a Windows path.
std::string windowsFileName(const std::string& path);

}  // namespace kiln::app

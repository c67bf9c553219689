/*
 * Builds the command records for two system programs and writes the shortcuts. The commands are
 * only returned, for the caller to run, while the links are written at once through the given
 * system calls. Both the launcher command and the links split the launcher's path with the two
 * string helpers at the end.
 */
#include "app/windows_shell.h"

#include "sys/strings.h"

namespace kiln::app {

// The answer is printed as UTF-8: powershell's own choice for a pipe is the console's code page, which
// cannot carry every folder name (a user folder such as C:\Users\Jürgen would come back changed).
term::Command windowsFolderDialog(const std::string& title) {
  // Windows Forms dialogs need a single-threaded apartment, hence -STA.
  return {"powershell",
          {"-NoProfile", "-STA", "-Command",
           "[Console]::OutputEncoding = New-Object Text.UTF8Encoding $false; "
           "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object "
           "System.Windows.Forms.FolderBrowserDialog; "
           "$d.Description = $env:PICK_TITLE; if ($d.ShowDialog() -eq 'OK') { $d.SelectedPath }"},
          {"PICK_TITLE=" + title},
          {}};
}

term::Command windowsPlay(const std::string& launcher) {
  // start takes a first quoted argument as the window title; the empty one keeps a quoted file
  // name from being taken for it.
  return {"cmd", {"/c", "start", "", windowsFileName(launcher)}, {}, windowsFolderOf(launcher)};
}

std::string windowsShortcuts(const std::vector<std::string>& launchers, const std::string& title,
                             const std::string& icon, const LinkSystem& system) {
  struct Place {
    sys::KnownFolder folder;
    const char* where;
  };
  for (Place place : {Place{sys::KnownFolder::desktop, "on the desktop"},
                      Place{sys::KnownFolder::programs, "in the Start menu"}}) {
    // A failed lookup is reported through the first launcher, whose name the message needs.
    auto folder = system.folder(place.folder);
    for (const std::string& launcher : launchers) {
      std::string file = windowsFileName(launcher);
      std::string name = file.substr(0, file.rfind('.'));  // npos: the whole name
      Error err = folder.ok() ? system.write(*folder + "\\" + name + ".lnk", {launcher, windowsFolderOf(launcher), icon})
                              : folder.error();
      // Links already written stay in place.
      if (err) return "Could not make the shortcut " + name + " " + place.where + ": " + err.text() + ".";
    }
  }
  return "Shortcuts to " + title + " are on the desktop and in the Start menu.";
}

std::string windowsFolderOf(const std::string& path) {
  size_t at = path.find_last_of("\\/");
  if (at == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : "";
  // A root keeps its slash, as "C:" alone means the drive's current folder: "C:\a.cmd" gives
  // "C:\", "C:\x\a.cmd" gives "C:\x".
  bool root = at == 0 || (at == 2 && path[1] == ':');
  return path.substr(0, root ? at + 1 : at);
}

std::string windowsFileName(const std::string& path) {
  size_t at = path.find_last_of("\\/");
  // Without a slash the drive's colon separates: "C:a.cmd" gives "a.cmd".
  if (at == std::string::npos && path.size() >= 2 && path[1] == ':') at = 1;
  return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace kiln::app

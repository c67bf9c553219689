// The shell's own interfaces for the desktop: shell links on the desktop and in the Start menu, read back
// through the link interface, and the default program's refusal in the shell's words.
#include "app/windows_shell.h"
#include "check.h"
#include "sys/shell.h"
#include "sys/wide_windows.h"

using namespace kiln;
using namespace kiln::wintest;

TEST_CASE("shortcuts are shell links on the desktop and in the Start menu, pointing at the launcher") {
  TempDir t;
  std::string folder = t / "kiln\\zorbo kiln";
  std::string launcher = folder + "\\Zorbo R\xc3\xb6" "di " + std::to_string(GetCurrentProcessId()) + ".cmd";
  writeFile(launcher, "@echo off\r\n");
  auto self = sys::programFile();
  CHECK(self.ok());
  CHECK_EQ(app::windowsShortcuts({launcher}, "Zorbo Rodi", self.ok() ? *self : ""),
           std::string("Shortcuts to Zorbo Rodi are on the desktop and in the Start menu."));
  for (sys::KnownFolder where : {sys::KnownFolder::desktop, sys::KnownFolder::programs}) {
    auto dir = sys::knownFolder(where);
    CHECK(dir.ok());
    if (!dir.ok()) continue;
    std::string file = launcher.substr(launcher.rfind('\\') + 1);
    std::string link = *dir + "\\" + file.substr(0, file.rfind('.')) + ".lnk";
    CHECK(exists(link));
    auto back = sys::readShellLink(link);
    CHECK(back.ok());
    if (back.ok()) {
      CHECK_EQ(back->target, launcher);
      CHECK_EQ(back->workDir, folder);
      CHECK_EQ(back->icon, self.ok() ? *self : "");
    }
    DeleteFileW(sys::widen(link).c_str());
  }
}

TEST_CASE("a shortcut that cannot be written says which one and why") {
  TempDir t;
  app::LinkSystem into;
  into.folder = [&](sys::KnownFolder) -> Result<std::string> { return t / "no such folder"; };
  std::string msg = app::windowsShortcuts({t / "run.cmd"}, "Zorbo Rodi", "", into);
  CHECK(msg.rfind("Could not make the shortcut run on the desktop: ", 0) == 0);
  CHECK(msg.size() > std::string("Could not make the shortcut run on the desktop: .").size());
}

TEST_CASE("opening a file that is not there fails with the shell's reason") {
  TempDir t;
  Error err = sys::shellOpen(t / "gone.log");
  CHECK(bool(err));
  CHECK(!err.text().empty());
}

/*
 * Checks how Windows commands and shortcuts are built, without running them: the dialog and play
 * functions return a term::Command whose name, arguments, environment and folder are compared. The
 * shortcut test hands windowsShortcuts a LinkSystem of two lambdas, one answering folder lookups
 * and one recording or refusing a link, then compares the returned sentence and the recorded
 * links. A table of paths covers the split into folder and file name.
 */
#include "app/windows_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kiln::app {
namespace {

using ::testing::ElementsAre;

TEST(WindowsShell, FolderDialogPassesTheTitleInTheEnvironment) {
  term::Command c = windowsFolderDialog("The folder Zorbo Rodi is installed in");
  EXPECT_EQ(c.name, "powershell");
  // The script reads the title from $env:PICK_TITLE, so quotes or dollar signs in a title are not
  // parsed as PowerShell. Windows Forms dialogs need the single-threaded apartment of -STA, and a
  // cancelled dialog prints no path.
  EXPECT_THAT(c.args,
              ElementsAre("-NoProfile", "-STA", "-Command",
                          "[Console]::OutputEncoding = New-Object Text.UTF8Encoding $false; "
                          "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object "
                          "System.Windows.Forms.FolderBrowserDialog; $d.Description = $env:PICK_TITLE; "
                          "if ($d.ShowDialog() -eq 'OK') { $d.SelectedPath }"));
  EXPECT_THAT(c.env, ElementsAre("PICK_TITLE=The folder Zorbo Rodi is installed in"));
  EXPECT_EQ(c.dir, "");
}

TEST(WindowsShell, PlayStartsTheFileNameAloneInItsFolder) {
  term::Command c = windowsPlay("C:\\Users\\J\xc3\xbcrgen\\kiln\\zorbo kiln\\Zorbo Rodi.cmd");
  EXPECT_EQ(c.name, "cmd");
  // start takes a first quoted argument as the window title; the empty one fills that place, so a
  // file name quoted for its space is still what gets started.
  EXPECT_THAT(c.args, ElementsAre("/c", "start", "", "Zorbo Rodi.cmd"));
  EXPECT_EQ(c.dir, "C:\\Users\\J\xc3\xbcrgen\\kiln\\zorbo kiln");
  EXPECT_TRUE(c.env.empty());
}

// The links go to both folders, named after the launchers, each starting its launcher in the launcher's
// folder with the given icon; the first failure stops and says which shortcut and why.
TEST(WindowsShell, ShortcutsAreShellLinksOnTheDesktopAndInTheStartMenu) {
  struct Written {
    std::string path;
    sys::ShellLink link;
  };
  std::vector<Written> written;
  std::string failOn;  // a link path whose write fails
  LinkSystem fake;
  fake.folder = [](sys::KnownFolder f) -> Result<std::string> {
    return std::string(f == sys::KnownFolder::desktop ? "C:\\Users\\J\\OneDrive\\Desktop"
                                                      : "C:\\Users\\J\\Start Menu\\Programs");
  };
  // Captures by reference, so later changes to failOn and written reach this same fake; a refused
  // link is not recorded.
  fake.write = [&](const std::string& path, const sys::ShellLink& link) {
    if (path == failOn) return Error::msg("Access is denied");
    written.push_back({path, link});
    return Error();
  };
  std::vector<std::string> launchers = {"C:\\k\\zorbo kiln\\Zorbo Rodi.cmd", "C:\\k\\zorbo kiln\\tools\\Editor.bat"};

  EXPECT_EQ(windowsShortcuts(launchers, "Zorbo Rodi", "C:\\kiln.exe", fake),
            "Shortcuts to Zorbo Rodi are on the desktop and in the Start menu.");
  // Two launchers in two folders make four links, the desktop's pair before the Start menu's.
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[0].path, "C:\\Users\\J\\OneDrive\\Desktop\\Zorbo Rodi.lnk");
  EXPECT_EQ(written[1].path, "C:\\Users\\J\\OneDrive\\Desktop\\Editor.lnk");
  EXPECT_EQ(written[2].path, "C:\\Users\\J\\Start Menu\\Programs\\Zorbo Rodi.lnk");
  EXPECT_EQ(written[3].path, "C:\\Users\\J\\Start Menu\\Programs\\Editor.lnk");
  EXPECT_EQ(written[1].link.target, launchers[1]);
  EXPECT_EQ(written[1].link.workDir, "C:\\k\\zorbo kiln\\tools");
  EXPECT_EQ(written[1].link.icon, "C:\\kiln.exe");

  written.clear();
  failOn = "C:\\Users\\J\\Start Menu\\Programs\\Editor.lnk";
  // The refused link is the fourth, so the three before it stay recorded.
  EXPECT_EQ(windowsShortcuts(launchers, "Zorbo Rodi", "C:\\kiln.exe", fake),
            "Could not make the shortcut Editor in the Start menu: Access is denied.");
  EXPECT_EQ(written.size(), 3u);

  fake.folder = [](sys::KnownFolder) -> Result<std::string> { return Error::msg("The system cannot find the file specified"); };
  EXPECT_EQ(windowsShortcuts(launchers, "Zorbo Rodi", "", fake),
            "Could not make the shortcut Zorbo Rodi on the desktop: The system cannot find the file specified.");
}

TEST(WindowsShell, FolderAndFileNameOfAPath) {
  // A root keeps its separator, because C: alone means the current folder of that drive, not its
  // root.
  struct Case {
    const char *path, *folder, *file;
  } cases[] = {
      {"C:\\k\\zorbo kiln\\Zorbo Rodi.cmd", "C:\\k\\zorbo kiln", "Zorbo Rodi.cmd"},
      {"C:/k/run.bat", "C:/k", "run.bat"},
      {"C:\\run.cmd", "C:\\", "run.cmd"},
      {"\\run.cmd", "\\", "run.cmd"},
      {"C:run.cmd", "C:", "run.cmd"},
      {"run.cmd", "", "run.cmd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsFolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(windowsFileName(c.path), c.file) << c.path;
  }
}

}  // namespace
}  // namespace kiln::app

#include "app/windows_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kiln::app {
namespace {

using ::testing::ElementsAre;

TEST(WindowsShell, FolderDialogPassesTheTitleInTheEnvironment) {
  term::Command c = windowsFolderDialog("The folder Zorbo Rodi is installed in");
  EXPECT_EQ(c.name, "powershell");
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
  EXPECT_THAT(c.args, ElementsAre("/c", "start", "", "Zorbo Rodi.cmd"));
  EXPECT_EQ(c.dir, "C:\\Users\\J\xc3\xbcrgen\\kiln\\zorbo kiln");
  EXPECT_TRUE(c.env.empty());
}

TEST(WindowsShell, ShortcutsTakeTheLaunchersInTargets) {
  term::Command c = windowsShortcuts({"C:\\k\\a.cmd", "C:\\k\\b c.bat"});
  EXPECT_EQ(c.name, "powershell");
  EXPECT_THAT(
      c.args,
      ElementsAre("-NoProfile", "-Command",
                  "$d = [Environment]::GetFolderPath('Desktop'); foreach ($t in $env:TARGETS -split '[|]') "
                  "{ $s = (New-Object -ComObject WScript.Shell).CreateShortcut((Join-Path $d "
                  "([IO.Path]::GetFileNameWithoutExtension($t) + '.lnk'))); $s.TargetPath = $t; "
                  "$s.WorkingDirectory = Split-Path $t; $s.Save() }"));
  EXPECT_THAT(c.env, ElementsAre("TARGETS=C:\\k\\a.cmd|C:\\k\\b c.bat"));
}

TEST(WindowsShell, OpenHandsTheTargetToTheDefaultHandler) {
  term::Command c = windowsOpen("https://example.org/releases/v1");
  EXPECT_EQ(c.name, "rundll32");
  EXPECT_THAT(c.args, ElementsAre("url.dll,FileProtocolHandler", "https://example.org/releases/v1"));
}

TEST(WindowsShell, FolderAndFileNameOfAPath) {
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

// The desktop's system programs: a launcher started through cmd's start in its own folder.
#include "app/windows_shell.h"
#include "check.h"

using namespace kiln;
using namespace kiln::wintest;

TEST_CASE("play starts a launcher in a folder with spaces through cmd's start") {
  TempDir t;
  std::string folder = t / "kiln\\zorbo kiln";
  // The launcher leaves a file in the folder it runs in, with the arguments it got (none).
  writeFile(folder + "\\Zorbo Rodi.cmd", "@echo off\r\necho ran %*> played.txt\r\n");
  term::Command c = app::windowsPlay(folder + "\\Zorbo Rodi.cmd");
  CHECK_EQ(c.dir, folder);
  CHECK(c.startReaped().ok());
  CHECK(eventually([&] { return readFile(folder + "\\played.txt").rfind("ran", 0) == 0; }));
}

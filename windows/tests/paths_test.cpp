// User folders, the diagnostics log, path rules and launcher patterns on Windows.
#include "sys/paths.h"
#include "check.h"
#include "sys/path.h"
#include "manifest/glob.h"
#include "manifest/match.h"
#include "manifest/name_match.h"
#include "manifest/state.h"
#include "sys/files.h"
#include "sys/lookup.h"
#include "sys/log.h"
#include "sys/wide_windows.h"

using namespace kiln;
using namespace kiln::wintest;

TEST_CASE("folders come from AppData and USERPROFILE, letters beyond the code page included") {
  TempDir t;
  std::string appData = t / "J\xc3\xbcrgen\\AppData\\Roaming";  // Jürgen
  ScopedEnv a("AppData", appData.c_str());
  ScopedEnv u("USERPROFILE", (t / "J\xc3\xbcrgen").c_str());
  CHECK_EQ(sys::configDir(), appData);
  CHECK_EQ(sys::homeDir(), t / "J\xc3\xbcrgen");
  CHECK_EQ(sys::logPath(), appData + "\\kiln-launcher\\launcher.log");
  sys::note("start kiln v0.1.0");
  std::string log = readFile(appData + "\\kiln-launcher\\launcher.log");
  CHECK(log.find(" start kiln v0.1.0\n") != std::string::npos);
  CHECK(log.size() > 20 && log[4] == '-' && log[10] == 'T');  // 2026-01-02T03:04:05+01:00
}

TEST_CASE("without AppData the log goes to the temporary folder, without USERPROFILE home is .") {
  ScopedEnv a("AppData", nullptr);
  ScopedEnv u("USERPROFILE", nullptr);
  CHECK_EQ(sys::configDir(), "");
  CHECK_EQ(sys::home(), ".");
  std::string temp = sys::tempDir();
  CHECK(!temp.empty() && temp.back() != '\\');
  CHECK_EQ(sys::logPath(), temp + "\\kiln-launcher\\launcher.log");
}

TEST_CASE("makeDirs makes a chain of folders with either slash") {
  TempDir t;
  std::string deep = t.path() + "\\a/b\\\xc3\xa9t\xc3\xa9";
  CHECK(sys::makeDirs(deep).ok());
  CHECK(sys::isDir(deep));
  writeFile(t / "file", "x");
  CHECK_EQ(sys::makeDirs(t / "file").text(), "mkdir " + (t / "file") + ": Not a directory");
}

TEST_CASE("paths are joined and cleaned with backslashes") {
  CHECK_EQ(sys::joinPath({"C:/Games//Steam\\", "steamapps", "common", "Zorbo"}),
           "C:\\Games\\Steam\\steamapps\\common\\Zorbo");
  CHECK_EQ(sys::joinPath({"C:\\Users\\u", "kiln"}), "C:\\Users\\u\\kiln");
  CHECK_EQ(sys::cleanPath("C:\\a\\..\\..\\b"), "C:\\b");
  CHECK_EQ(std::string(sys::extension("C:\\a.b\\Zorbo Rodi.CMD")), ".CMD");
  CHECK_EQ(std::string(sys::extension("C:\\a.b\\Zorbo")), "");
}

TEST_CASE("a drive or share root chosen as the build folder holds the build and its logs") {
  const struct {
    const char* answer;  // as the folder dialog gives it
    const char* root;
    const char* logs;
  } cases[] = {
      {"D:\\\r\n", "D:\\", "D:\\logs"},
      {"D:", "D:\\", "D:\\logs"},
      {"\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share\\logs"},
      {"D:\\Builds\\", "D:\\Builds", "D:\\Builds\\logs"},
  };
  for (const auto& c : cases) {
    std::string root = sys::chosenFolder(c.answer);
    CHECK_EQ(root, c.root);
    CHECK_EQ(sys::joinPath({root, "logs"}), c.logs);
    CHECK(sys::within(root, "quillon\\zorbo-kiln"));
    CHECK(sys::within(root, sys::joinPath({root, "quillon", "zorbo-kiln"})));
    CHECK(!sys::within(root, "E:\\quillon"));
  }
  manifest::State st;
  CHECK(manifest::decodeState(R"({"root": "D:", "game": "", "built": "", "picked": null})", st).ok());
  CHECK_EQ(st.Root, "D:\\");  // as an earlier version stored a drive root
  CHECK(sys::within("D:", "quillon/zorbo-kiln"));
  CHECK(sys::within("D:", "d:\\quillon"));
}

TEST_CASE("launcher patterns take backslash as a separator") {
  TempDir t;
  std::string root = t / "kiln\\zorbo kiln";
  for (const char* f : {"Zorbo Rodi.cmd", "B.cmd", "Z\xc3\xb6rbo.bat", "notes.txt", "sub\\deep.cmd"}) {
    writeFile(root + "\\" + f, "");
  }
  std::vector<std::string> want = {root + "\\B.cmd", root + "\\Zorbo Rodi.cmd"};
  CHECK(manifest::glob(root, "*.cmd") == want);
  CHECK(manifest::glob(t / "kiln", "zorbo kiln/*.cmd") == want);  // a forward slash separates too
  CHECK(manifest::glob(root, "*\\*.cmd") == std::vector<std::string>{root + "\\sub\\deep.cmd"});
  CHECK(manifest::glob(root, "Z?rbo.bat") == std::vector<std::string>{root + "\\Z\xc3\xb6rbo.bat"});
  CHECK(manifest::glob(root, "zorbo*") == std::vector<std::string>{});  // letter case is exact
  CHECK(manifest::glob(root, "notes.txt") == std::vector<std::string>{root + "\\notes.txt"});
  CHECK(manifest::glob(root, "[") == std::vector<std::string>{});
  // The folder is a name, never a pattern.
  std::string ssd = t / "Games [SSD]";
  writeFile(ssd + "\\run.cmd", "");
  CHECK(manifest::glob(ssd, "*.cmd") == std::vector<std::string>{ssd + "\\run.cmd"});
  CHECK(manifest::glob(t / "missing", "*") == std::vector<std::string>{});
}

TEST_CASE("a name pattern keeps a backslash as an ordinary character") {
  CHECK(manifest::NamePattern("a\\b").valid());
  CHECK(manifest::NamePattern("x\\").valid());  // a lone backslash at the end is no escape here
  CHECK(manifest::NamePattern("a\\*").matches("a\\bc"));
  CHECK(!manifest::NamePattern("a\\*").matches("a*"));
  CHECK(manifest::NamePattern("zorbo*.bin").matches("zorbo2_0.bin"));
}

TEST_CASE("file kinds: folders, files, nothing") {
  TempDir t;
  writeFile(t / "f.txt", "x");
  using sys::FileKind;
  CHECK(sys::kindOf(t.path(), true) == FileKind::folder);
  CHECK(sys::kindOf(t / "f.txt", true) == FileKind::file);
  CHECK(sys::kindOf(t / "none", true) == FileKind::missing);
  CHECK(sys::kindOf("", true) == FileKind::missing);
  std::vector<std::string> names;
  CHECK(sys::listFolder(t.path(), [&](const std::string& n, bool) {
    names.push_back(n);
    return true;
  }));
  CHECK(names == std::vector<std::string>{"f.txt"});
  CHECK(!sys::listFolder(t / "none", [](const std::string&, bool) { return true; }));
}

TEST_CASE("a directory link whose name matches a file pattern counts as a file, as a link does elsewhere") {
  TempDir t;
  writeFile(t / "real\\inside.txt", "x");
  std::string game = t / "game";
  CreateDirectoryW(sys::widen(game).c_str(), nullptr);
  std::string link = game + "\\ZORBO2_0.BIN";
  if (!CreateSymbolicLinkW(sys::widen(link).c_str(), sys::widen(t / "real").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    skip("no directory link could be made here (error " + std::to_string(GetLastError()) + ")");
  }
  DWORD attrs = GetFileAttributesW(sys::widen(link).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    skip("the system said the directory link was made, but there is none (Wine 8 does that)");
  }
  CHECK(manifest::hasFile(game, "ZORBO*.BIN"));
  CHECK(!manifest::hasFile(t.path(), "real"));  // a real folder never counts
}

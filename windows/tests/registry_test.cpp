// Reading registry values, and the game search that uses them: keys are made with the system's own
// "reg add" under a key of this run.
#include "sys/registry.h"
#include "app/app.h"
#include "check.h"
#include "manifest/manifest.h"
#include "sys/wide_windows.h"
#include "term/term.h"

using namespace kiln;
using namespace kiln::wintest;

namespace {

bool reg(const std::vector<std::string>& args) {
  auto done = term::Command{"reg", args, {}, {}}.run();
  return done.ok() && done->exitCode == 0;
}

struct TestKey {
  std::string sub = "Software\\KilnTest-" + std::to_string(GetCurrentProcessId());
  std::string path = "HKCU\\" + sub;
  ~TestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, sys::widen(sub).c_str()); }
};

}  // namespace

TEST_CASE("regValue reads strings as stored and nothing else") {
  TestKey k;
  std::string zorbo = "D:\\Spiele\\Z\xc3\xb6rbo Rodi\\";  // Zörbo
  CHECK(reg({"add", k.path, "/v", "InstallPath", "/t", "REG_SZ", "/d", zorbo, "/f"}));
  CHECK(reg({"add", k.path, "/v", "Expand", "/t", "REG_EXPAND_SZ", "/d", "%ProgramFiles%\\Zorbo", "/f"}));
  CHECK(reg({"add", k.path, "/v", "Count", "/t", "REG_DWORD", "/d", "7", "/f"}));
  CHECK(reg({"add", k.path, "/ve", "/d", "the default", "/f"}));
  CHECK(reg({"add", k.path + "\\Deeper", "/v", "Name", "/d", "deep", "/f"}));

  struct {
    std::string path, want;
  } cases[] = {
      {k.path + "\\InstallPath", zorbo},
      {k.path + "\\Expand", "%ProgramFiles%\\Zorbo"},  // not expanded
      {k.path + "\\Count", ""},                        // a DWORD is no string
      {k.path + "\\", "the default"},                  // an empty name reads the default value
      {k.path + "\\Deeper\\Name", "deep"},
      {k.path + "\\Missing", ""},
      {k.path + "\\NoKey\\InstallPath", ""},
      {"hkcu\\" + k.sub + "\\InstallPath", ""},               // roots are upper case
      {"HKEY_CURRENT_USER\\" + k.sub + "\\InstallPath", ""},  // and only the short ones
      {"HKCU", ""},
      {"", ""},
  };
  for (auto& c : cases) CHECK_EQ(sys::regValue(c.path), c.want);
  // The machine root: the Windows folder, whatever its letter case.
  std::string systemRoot = sys::regValue("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRoot");
  CHECK(systemRoot.size() > 3 && systemRoot[1] == ':');
}

TEST_CASE("regValue with one backslash reads a value of the root key itself") {
  std::string name = "KilnTestName-" + std::to_string(GetCurrentProcessId());
  CHECK(reg({"add", "HKCU", "/v", name, "/d", "C:\\Games", "/f"}));
  CHECK_EQ(sys::regValue("HKCU\\" + name), "C:\\Games");
  RegDeleteValueW(HKEY_CURRENT_USER, sys::widen(name).c_str());
  CHECK_EQ(sys::regValue("HKCU\\" + name), "");
}

TEST_CASE("regValue stops at the first NUL and takes data stored without one") {
  TestKey k;
  HKEY key = nullptr;
  CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, sys::widen(k.sub).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS);
  const wchar_t inner[] = L"C:\\A\0C:\\B";
  RegSetValueExW(key, L"Inner", 0, REG_SZ, reinterpret_cast<const BYTE*>(inner), sizeof inner);
  const wchar_t bare[] = {L'C', L':', L'\\', L'X'};  // no terminating NUL
  RegSetValueExW(key, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare), sizeof bare);
  RegSetValueExW(key, L"Empty", 0, REG_SZ, nullptr, 0);
  RegCloseKey(key);
  CHECK_EQ(sys::regValue(k.path + "\\Inner"), "C:\\A");
  CHECK_EQ(sys::regValue(k.path + "\\Bare"), "C:\\X");
  CHECK_EQ(sys::regValue(k.path + "\\Empty"), "");
}

TEST_CASE("a game folder read from the registry with trailing backslashes is found and shown") {
  TestKey k;
  TempDir t;
  std::string game = t / "Zorbo Rodi";
  writeFile(game + "\\VAVAZAVA.EXE", "");
  CHECK(reg({"add", k.path, "/v", "InstallPath", "/t", "REG_SZ", "/d", game + "\\\\\\", "/f"}));
  CHECK_EQ(sys::regValue(k.path + "\\InstallPath"), game + "\\\\\\");  // stored as given

  ScopedEnv appData("APPDATA", (t / "AppData").c_str());
  ScopedEnv profile("USERPROFILE", (t / "home").c_str());
  manifest::Manifest m;
  m.Title = "Zorbo Rodi";
  m.Repo = "quillon/zorbo-kiln";
  m.Game.Files = {"VAVAZAVA.EXE"};
  m.Game.Registry = {k.path + "\\Missing", k.path + "\\InstallPath"};
  CHECK_EQ(m.findGame().first, game);
  // The start screen shows the folder and how it was found.
  app::App a{nullptr};
  a.load(m);
  CHECK_EQ(a.state().Game, game);
  CHECK_EQ(a.found(), std::string("Found on this computer"));
}

#include "term/child_windows.h"

#include <algorithm>
#include <cwctype>

#include "sys/wide_windows.h"
#include "term/cmdline.h"

namespace kiln::term::detail {
namespace {

// The key of an environment entry, upper-cased for comparing. Entries such as "=C:=C:\dir" (the
// per-drive folders) begin with "=", which belongs to the key.
std::wstring envKey(std::wstring_view entry) {
  size_t eq = entry.find(L'=', 1);
  std::wstring key(entry.substr(0, eq));
  for (wchar_t& c : key) c = wchar_t(std::towupper(c));
  return key;
}

// The command interpreter: %ComSpec%, else cmd.exe in the system folder.
std::string commandInterpreter() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"ComSpec", buf, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return sys::narrow(std::wstring_view(buf, n));
  n = GetSystemDirectoryW(buf, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return sys::narrow(std::wstring_view(buf, n)) + "\\cmd.exe";
  return "cmd.exe";
}

}  // namespace

Result<std::vector<wchar_t>> commandLine(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  // Windows runs a batch file through "cmd /c" with the line as it is, which cmd would read as a command
  // of its own: the line is made here, with cmd's escapes.
  if (isBatchFile(path)) argv = {commandInterpreter(), "/c"};
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  std::string text = KILN_TRY_VALUE(windowsCommandLine(argv));
  std::wstring line = sys::widen(text);
  std::vector<wchar_t> out(line.begin(), line.end());
  out.push_back(L'\0');
  return out;
}

std::vector<wchar_t> environmentBlock(const std::vector<std::string>& extra) {
  std::vector<std::wstring> added;
  std::vector<std::wstring> addedKeys;
  for (auto it = extra.rbegin(); it != extra.rend(); ++it) {
    std::wstring entry = sys::widen(*it);
    std::wstring key = envKey(entry);
    if (std::find(addedKeys.begin(), addedKeys.end(), key) != addedKeys.end()) continue;
    addedKeys.push_back(key);
    added.insert(added.begin(), entry);
  }

  std::vector<wchar_t> block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e; e += wcslen(e) + 1) {
      std::wstring_view entry(e);
      if (std::find(addedKeys.begin(), addedKeys.end(), envKey(entry)) != addedKeys.end()) continue;
      block.insert(block.end(), entry.begin(), entry.end());
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(env);
  }
  for (const std::wstring& entry : added) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace kiln::term::detail

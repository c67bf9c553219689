// Runs a program as if a Windows user of another name were logged on: USERPROFILE, APPDATA,
// LOCALAPPDATA, TEMP and TMP point into C:\users\NAME (made when missing), then the program starts with
// the rest of the arguments and this ends with its exit code. Wine names every profile after the Unix
// user, so this is how the Windows check gets a user folder with letters beyond the code page.
//
//   kiln_as_user NAME PROGRAM [ARGS...]
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>

namespace {

std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      slashes++;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) return 2;
  std::wstring profile = std::wstring(L"C:\\users\\") + argv[1];
  std::wstring appData = profile + L"\\AppData";
  for (const std::wstring& dir : {profile, appData, appData + L"\\Roaming", appData + L"\\Local",
                                  appData + L"\\Local\\Temp"}) {
    CreateDirectoryW(dir.c_str(), nullptr);
  }
  SetEnvironmentVariableW(L"USERPROFILE", profile.c_str());
  SetEnvironmentVariableW(L"APPDATA", (appData + L"\\Roaming").c_str());
  SetEnvironmentVariableW(L"LOCALAPPDATA", (appData + L"\\Local").c_str());
  SetEnvironmentVariableW(L"TEMP", (appData + L"\\Local\\Temp").c_str());
  SetEnvironmentVariableW(L"TMP", (appData + L"\\Local\\Temp").c_str());

  std::wstring line;
  for (int i = 2; i < argc; i++) line += (i > 2 ? L" " : L"") + quoted(argv[i]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  return int(code);
}

// The user's folders on Windows.
#include "sys/paths.h"
#include "sys/wide_windows.h"

namespace kiln::sys {

// Read from the process's environment block in UTF-16, so that a value with letters outside the ANSI code
// page (a user name in AppData, USERPROFILE) arrives whole, and a value set by this process is seen.
std::string getenvOr(const char* name, const char* fallback) {
  std::wstring key = widen(name);
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? fallback : "";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(key.c_str(), value.data(), n);
  value.resize(n);
  return narrow(value);
}

std::string configDir() {
  return getenvOr("AppData");
}

std::string homeDir() {
  return getenvOr("USERPROFILE");
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
  std::wstring w(buf, n);
  // "C:\Temp\" loses its separator; a drive root "C:\" keeps it.
  if (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  return narrow(w);
}

}  // namespace kiln::sys

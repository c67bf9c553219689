#include "sys/paths.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kiln::sys {

std::string getenvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

std::string configDir() {
#ifdef _WIN32
  return getenvOr("AppData");
#else
  std::string xdg = getenvOr("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg.front() == '/' ? xdg : "";
  std::string home = getenvOr("HOME");
  return home.empty() ? "" : home + "/.config";
#endif
}

std::string homeDir() {
#ifdef _WIN32
  return getenvOr("USERPROFILE");
#else
  return getenvOr("HOME");
#endif
}

std::string tempDir() {
#ifdef _WIN32
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  if (n == 0) return "C:\\Windows\\Temp";
  std::wstring w(buf, n);
  if (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(len, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), len, nullptr, nullptr);
  return out;
#else
  std::string t = getenvOr("TMPDIR");
  return t.empty() ? "/tmp" : t;
#endif
}

}  // namespace kiln::sys

namespace kiln::sys {

std::string home() {
  std::string h = homeDir();
  return h.empty() ? "." : h;
}

}  // namespace kiln::sys

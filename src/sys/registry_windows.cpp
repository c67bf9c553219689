#include <windows.h>

#include <vector>

#include "sys/registry.h"
#include "sys/wide_windows.h"

namespace kiln::sys {
namespace {

// The two roots a value path may start with; the names are matched exactly, upper case.
HKEY rootKey(const std::string& name) {
  if (name == "HKLM") return HKEY_LOCAL_MACHINE;
  if (name == "HKCU") return HKEY_CURRENT_USER;
  return nullptr;
}

// The string stored under name in an open key, "" for any other type or a failure.
std::string queryString(HKEY key, const std::wstring& name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "";
  if (type != REG_SZ && type != REG_EXPAND_SZ) return "";
  // The value may grow between the two queries: ask again with the size the last answer gave.
  std::vector<wchar_t> buf;
  for (;;) {
    buf.assign(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = DWORD((buf.size() - 1) * sizeof(wchar_t));
    LSTATUS r =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
    if (r == ERROR_MORE_DATA) {
      size = got;
      continue;
    }
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
    size_t chars = got / sizeof(wchar_t);  // the buffer has one more zeroed character than was filled
    std::wstring_view text(buf.data(), chars);
    text = text.substr(0, text.find(L'\0'));  // up to the first NUL, which the stored data may lack
    return narrow(text);
  }
}

}  // namespace

std::string regValue(const std::string& path) {
  size_t last = path.rfind('\\');
  if (last == std::string::npos) return "";
  std::string keyPath = path.substr(0, last), valueName = path.substr(last + 1);
  size_t first = keyPath.find('\\');
  std::string root = keyPath.substr(0, first);
  std::string subKey = first == std::string::npos ? "" : keyPath.substr(first + 1);
  HKEY base = rootKey(root);
  if (!base) return "";

  HKEY key = nullptr;
  if (RegOpenKeyExW(base, widen(subKey).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "";
  std::string value = queryString(key, widen(valueName));
  RegCloseKey(key);
  return value;
}

}  // namespace kiln::sys

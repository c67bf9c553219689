#include <windows.h>

#include "sys/lookup.h"
#include "sys/wide_windows.h"

namespace kiln::sys {

FileKind kindOf(const std::string& path, bool follow) {
  if (path.empty()) return FileKind::missing;
  std::wstring wide = widePath(path);
  DWORD attrs = GetFileAttributesW(wide.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return FileKind::missing;
  if (follow && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // The link's target decides; opening it follows the link to its end.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileKind::missing;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return FileKind::missing;
    attrs = info.dwFileAttributes;
  }
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::file;
}

bool listFolder(const std::string& dir, const std::function<bool(const std::string&, bool)>& each) {
  std::string pattern = dir;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(widePath(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    // An empty folder still lists "." on a real volume; only a folder that cannot be read ends here.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    // A symbolic link or junction is a link, not a folder, whatever it points to; other reparse points
    // (cloud placeholders, for one) are what their attributes say.
    bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(data.dwReserved0);
    bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link;
    if (!each(narrow(name), folder)) break;
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return true;
}

}  // namespace kiln::sys

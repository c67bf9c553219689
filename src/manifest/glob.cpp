#include "manifest/glob.h"

#include <algorithm>

#include "manifest/name_match.h"
#include "sys/path.h"

#ifdef _WIN32
#include "manifest/fs_windows.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace kiln::manifest {
namespace {

#ifdef _WIN32

// A backslash separates paths here, so it is no wildcard.
bool hasMeta(const std::string& s) {
  return s.find_first_of("*?[") != std::string::npos;
}

bool exists(const std::string& path) {
  return winfs::kindOf(path, false) != winfs::Kind::missing;
}

// The names in dir, or none when it is not a folder that can be read.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (winfs::kindOf(dir, true) != winfs::Kind::folder) return names;
  winfs::listFolder(dir, [&](const std::string& name, bool) {
    names.push_back(name);
    return true;
  });
  return names;
}

// The last separator of a path, and the folder part before it: a root keeps its separator ("\", "C:\").
size_t lastSeparator(const std::string& path) {
  return path.find_last_of("/\\");
}
std::string folderPart(const std::string& path, size_t sep) {
  if (sep == 0 || (sep == 2 && sys::windowsVolumeLength(path) == 2)) return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

#else

bool hasMeta(const std::string& s) {
  return s.find_first_of("*?[\\") != std::string::npos;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  return names;
}

// The folder part without the separator that ends it ("/" stays).
size_t lastSeparator(const std::string& path) {
  return path.find_last_of('/');
}
std::string folderPart(const std::string& path, size_t sep) {
  return sep == 0 ? "/" : path.substr(0, sep);
}

#endif

// Appends to out the names in dir that match pattern, joined to dir, in name order.
void matchIn(const std::string& dir, const std::string& pattern, std::vector<std::string>& out) {
  std::vector<std::string> names = namesIn(dir);
  std::sort(names.begin(), names.end());
  NamePattern p(pattern);
  for (const std::string& n : names) {
    if (p.matches(n)) out.push_back(sys::joinPath({dir, n}));
  }
}

// Appends the matches of a well-formed pattern. The folder part is expanded first when it has wildcards
// of its own; it is always shorter than the pattern.
void expand(const std::string& pattern, std::vector<std::string>& out) {
  if (!hasMeta(pattern)) {
    if (exists(pattern)) out.push_back(pattern);
    return;
  }
  // The folder part, "." when there is none.
  size_t sep = lastSeparator(pattern);
  std::string file = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
  std::string dir = sep == std::string::npos ? "." : folderPart(pattern, sep);
  if (!hasMeta(dir)) {
    matchIn(dir, file, out);
    return;
  }
  std::vector<std::string> dirs;
  expand(dir, dirs);
  for (const std::string& d : dirs) matchIn(d, file, out);
}

}  // namespace

std::vector<std::string> glob(const std::string& pattern) {
  if (!NamePattern(pattern).valid()) return {};
  std::vector<std::string> out;
  expand(pattern, out);
  return out;
}

}  // namespace kiln::manifest

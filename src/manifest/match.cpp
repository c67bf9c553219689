// Deciding whether a folder holds a game's files.
#include "manifest/match.h"

#include "manifest/manifest.h"
#include "manifest/name_match.h"
#include "manifest/text_case.h"
#include "sys/strings.h"

#ifdef _WIN32
#include "manifest/fs_windows.h"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace kiln::manifest {
namespace {

bool isPattern(const std::string& alternative) {
  return alternative.find_first_of("*?[") != std::string::npos;
}

#ifdef _WIN32

constexpr char sep = '\\';

// Whether some entry of dir that is not a folder matches pattern, letter case ignored. One listing; a
// link or junction counts as a file, whatever it points to.
bool listingHas(const std::string& dir, const std::string& pattern, MatchCost* cost) {
  NamePattern lowered(lowerCase(pattern));
  if (!lowered.valid()) return false;
  if (cost) cost->listings++;
  bool found = false;
  winfs::listFolder(dir, [&](const std::string& name, bool folder) {
    found = !folder && lowered.matches(lowerCase(name));
    return !found;
  });
  return found;
}

}  // namespace

bool isDir(const std::string& path) {
  return winfs::kindOf(path, true) == winfs::Kind::folder;
}

bool fileExists(const std::string& path) {
  return winfs::kindOf(path, true) == winfs::Kind::file;
}

#else

constexpr char sep = '/';

// Whether some entry of dir that is not a folder matches pattern, letter case ignored. One listing;
// entries read before a listing failure count.
bool listingHas(const std::string& dir, const std::string& pattern, MatchCost* cost) {
  NamePattern lowered(lowerCase(pattern));
  if (!lowered.valid()) return false;
  if (cost) cost->listings++;
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (!found) {
    const dirent* e = readdir(d);
    if (!e) break;
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || e->d_type == DT_DIR) continue;
    if (!lowered.matches(lowerCase(name))) continue;
    if (e->d_type == DT_UNKNOWN) {  // the listing does not say: ask about the entry itself, unfollowed
      struct stat info;
      std::string path = dir + "/" + e->d_name;
      if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    }
    found = true;
  }
  closedir(d);
  return found;
}

}  // namespace

bool isDir(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

#endif

bool hasFile(const std::string& dir, const std::string& entry, MatchCost* cost) {
  if (entry.find('|') != std::string::npos) {
    for (const std::string& alternative : split(entry, '|')) {
      if (hasFile(dir, alternative, cost)) return true;
    }
    return false;
  }
  if (!isPattern(entry)) {
    if (cost) cost->lookups++;
    // Joined with a plain separator, so an empty name asks about "dir/", which is never a file.
    return fileExists(dir + sep + entry);
  }
  return listingHas(dir, entry, cost);
}

bool Manifest::isGame(const std::string& dir) const {
  return isGame(dir, nullptr);
}

bool Manifest::isGame(const std::string& dir, MatchCost* cost) const {
  if (dir.empty()) return false;
  for (const std::string& entry : Game.Files) {
    if (!hasFile(dir, entry, cost)) return false;
  }
  return true;
}

std::string Manifest::filesText() const {
  std::vector<std::string> entries;
  for (const std::string& entry : Game.Files) {
    std::vector<std::string> kept, keptLower;
    for (std::string& alternative : split(entry, '|')) {
      std::string lower = lowerCase(alternative);
      bool seen = false;
      for (const std::string& k : keptLower) seen = seen || k == lower;
      if (seen) continue;
      keptLower.push_back(std::move(lower));
      kept.push_back(std::move(alternative));
    }
    entries.push_back(join(kept, " or "));
  }
  return join(entries, " and ");
}

}  // namespace kiln::manifest

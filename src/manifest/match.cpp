// Deciding whether a folder holds a game's files.
#include "manifest/match.h"

#include "manifest/manifest.h"
#include "manifest/name_match.h"
#include "manifest/text_case.h"
#include "sys/lookup.h"
#include "sys/path.h"
#include "sys/strings.h"

namespace kiln::manifest {
namespace {

bool isPattern(const std::string& alternative) {
  return alternative.find_first_of("*?[") != std::string::npos;
}

// Whether some entry of dir that is not a folder matches pattern, letter case ignored. One listing; a
// link counts as a file, whatever it points to; entries read before a listing failure count.
bool listingHas(const std::string& dir, const std::string& pattern, MatchCost* cost) {
  NamePattern lowered(lowerCase(pattern));
  if (!lowered.valid()) return false;
  if (cost) cost->listings++;
  bool found = false;
  sys::listFolder(dir, [&](const std::string& name, bool folder) {
    found = !folder && lowered.matches(lowerCase(name));
    return !found;
  });
  return found;
}

// Whether a requirement names something outside the folder it is matched in: an absolute path, a drive,
// or a ".." element (either separator, as Windows reads both).
bool leavesFolder(const std::string& entry) {
  if (entry.empty()) return false;
  if (entry[0] == '/' || entry[0] == '\\' || entry.find(':') != std::string::npos) return true;
  size_t start = 0;
  for (;;) {
    size_t end = entry.find_first_of("/\\", start);
    if (entry.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

bool hasFile(const std::string& dir, const std::string& entry, MatchCost* cost) {
  if (entry.find('|') != std::string::npos) {
    for (const std::string& alternative : split(entry, '|')) {
      if (hasFile(dir, alternative, cost)) return true;
    }
    return false;
  }
  if (leavesFolder(entry)) return false;
  if (!isPattern(entry)) {
    if (cost) cost->lookups++;
    // Joined with a plain separator, so an empty name asks about "dir/", which is never a file.
    return sys::fileExists(dir + sys::pathSeparator() + entry);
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

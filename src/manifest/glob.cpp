#include "manifest/glob.h"

#include <algorithm>

#include "manifest/name_match.h"
#include "sys/lookup.h"
#include "sys/path.h"

namespace kiln::manifest {
namespace {

// Where a backslash separates paths (Windows) it is no escape, so no wildcard either.
bool hasMeta(const std::string& s) {
  return s.find_first_of(sys::kNativePathRules == sys::PathRules::windows ? "*?[" : "*?[\\") != std::string::npos;
}

bool exists(const std::string& path) {
  return sys::kindOf(path, false) != sys::FileKind::missing;
}

// The names in dir, or none when it is not a folder that can be read.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (!sys::isDir(dir)) return names;
  sys::listFolder(dir, [&](const std::string& name, bool) {
    names.push_back(name);
    return true;
  });
  return names;
}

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
  std::string file(sys::lastElement(pattern));
  std::string dir = sys::folderPart(pattern);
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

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

// Appends to out the names in dir that match pattern, joined to dir, in name order; "" lists the current
// folder and joins nothing.
void matchIn(const std::string& dir, const std::string& pattern, std::vector<std::string>& out) {
  std::vector<std::string> names = namesIn(dir.empty() ? "." : dir);
  std::sort(names.begin(), names.end());
  NamePattern p(pattern);
  for (const std::string& n : names) {
    if (p.matches(n)) out.push_back(sys::joinPath({dir, n}));
  }
}

// Appends the matches of a well-formed pattern inside folder, which is never read as a pattern. The
// pattern's own folder part is expanded first when it has wildcards; it is always shorter than the
// pattern.
void expand(const std::string& folder, const std::string& pattern, std::vector<std::string>& out) {
  if (!hasMeta(pattern)) {
    std::string path = sys::joinPath({folder, pattern});
    if (exists(path)) out.push_back(path);
    return;
  }
  std::string file(sys::lastElement(pattern));
  if (sys::lastSeparator(pattern) == std::string_view::npos) {
    matchIn(folder, file, out);
    return;
  }
  std::string dir = sys::folderPart(pattern);
  if (!hasMeta(dir)) {
    matchIn(sys::joinPath({folder, dir}), file, out);
    return;
  }
  std::vector<std::string> dirs;
  expand(folder, dir, dirs);
  for (const std::string& d : dirs) matchIn(d, file, out);
}

}  // namespace

std::vector<std::string> glob(const std::string& folder, const std::string& pattern) {
  if (!NamePattern(pattern).valid()) return {};
  std::vector<std::string> out;
  expand(folder, pattern, out);
  return out;
}

}  // namespace kiln::manifest

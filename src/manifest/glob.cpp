#include "manifest/glob.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "manifest/filepath.h"
#include "manifest/name_match.h"

namespace kiln::manifest {
namespace {

bool hasMeta(const std::string& s) {
  return s.find_first_of("*?[\\") != std::string::npos;
}

// Appends to out the names in dir that match pattern, joined to dir, in name order.
void matchIn(const std::string& dir, const std::string& pattern, std::vector<std::string>& out) {
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  NamePattern p(pattern);
  for (const std::string& n : names) {
    if (p.matches(n)) out.push_back(joinPath({dir, n}));
  }
}

// Appends the matches of a well-formed pattern. The folder part is expanded first when it has wildcards
// of its own; it is always shorter than the pattern.
void expand(const std::string& pattern, std::vector<std::string>& out) {
  if (!hasMeta(pattern)) {
    struct stat info;
    if (lstat(pattern.c_str(), &info) == 0) out.push_back(pattern);
    return;
  }
  // The folder part without the separator that ends it ("/" stays), "." when there is none.
  size_t slash = pattern.find_last_of('/');
  std::string file = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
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

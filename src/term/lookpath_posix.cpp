/*
 * Finds the executable for a program name: one with a slash is checked at a single path, any other
 * is tried in the PATH folders in order, the first match winning.
 */
#include <sys/stat.h>

#include "sys/paths.h"
#include "sys/strings.h"
#include "term/term.h"

namespace kiln::term {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a program passes; one execute bit of any class is enough,
  // even one this user lacks.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

Result<std::string> lookPath(const std::string& name, const std::string& dir) {
  Error notFound = Error::msg("exec: \"" + name + "\": executable file not found in $PATH");
  if (name.empty()) return notFound;
  if (name.find('/') != std::string::npos) {
    // Joined as text, not cleaned: "link/../x" must mean what the system makes of it.
    std::string path = name.front() == '/' || dir.empty() ? name : dir + "/" + name;
    if (isExecutableFile(path)) return path;
    return notFound;
  }
  std::string path = sys::getenvOr("PATH");
  if (path.empty()) return notFound;
  for (const std::string& entry : split(path, ':')) {
    // An empty entry means the current folder, giving "./name"; dir plays no part here.
    std::string candidate = (entry.empty() ? std::string(".") : entry) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return notFound;
}

}  // namespace kiln::term

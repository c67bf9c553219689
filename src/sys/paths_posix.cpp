// The user's folders on POSIX systems.
#include <cstdlib>

#include "sys/paths.h"

namespace kiln::sys {

std::string getenvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // Only an unset variable takes the fallback; one set to "" comes back empty.
  return v ? v : fallback;
}

std::string configDir() {
  std::string xdg = getenvOr("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg.front() == '/' ? xdg : "";
  std::string home = getenvOr("HOME");
  // Without the empty check, a missing HOME would give "/.config" at the filesystem root.
  return home.empty() ? "" : home + "/.config";
}

std::string homeDir() {
  return getenvOr("HOME");
}

std::string tempDir() {
  std::string t = getenvOr("TMPDIR");
  // An empty TMPDIR counts as unset.
  return t.empty() ? "/tmp" : t;
}

}  // namespace kiln::sys

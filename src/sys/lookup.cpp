/*
 * Both answers come from kindOf with links followed, so a dangling link is neither.
 */
#include "sys/lookup.h"

namespace kiln::sys {

bool isDir(const std::string& path) {
  return kindOf(path, true) == FileKind::folder;
}

bool fileExists(const std::string& path) {
  return kindOf(path, true) == FileKind::file;
}

}  // namespace kiln::sys

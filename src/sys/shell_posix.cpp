/*
 * Fails every call of the shell interface with one shared error and ignores the arguments, so
 * callers end up on their ordinary failure path.
 */
#include "sys/shell.h"

namespace kiln::sys {
namespace {

Error elsewhere() {
  return Error::msg("not on this system");
}

}  // namespace

Result<std::optional<std::string>> pickFolderDialog(void*, const std::string&, const std::string&) {
  // The prefix matches the one the Windows folder picker puts on its errors.
  return Error::wrap("the folder picker", elsewhere());
}

Result<std::string> knownFolder(KnownFolder) {
  return elsewhere();
}

Error writeShellLink(const std::string&, const ShellLink&) {
  return elsewhere();
}

Result<ShellLink> readShellLink(const std::string&) {
  return elsewhere();
}

Result<std::string> programFile() {
  return elsewhere();
}

Error shellOpen(const std::string&) {
  return elsewhere();
}

}  // namespace kiln::sys

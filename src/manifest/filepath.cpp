/*
 * Cleans and joins path texts and finds their extensions, with the function bodies chosen at
 * compile time: Windows builds forward to winpath.h, and the others take '/' as the only
 * separator.
 */
#include "manifest/filepath.h"

#include "manifest/winpath.h"

namespace kiln::manifest {

#ifdef _WIN32

std::string cleanPath(std::string_view path) {
  return cleanWindowsPath(path);
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  return joinWindowsPath(parts);
}

std::string_view extension(std::string_view path) {
  return windowsExtension(path);
}

#else

std::string cleanPath(std::string_view path) {
  std::string out = cleanElements(path, '/', false);
  return out.empty() ? "." : out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    // Skipped parts add no separator, so {"", "a"} gives "a", not the rooted "/a".
    if (any) joined += '/';
    joined += p;
    any = true;
  }
  return any ? cleanPath(joined) : "";
}

std::string_view extension(std::string_view path) {
  // Scanning from the end stops at the last slash, so "a.d/b" has no extension.
  for (size_t i = path.size(); i > 0; i--) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

#endif

}  // namespace kiln::manifest

#include "manifest/filepath.h"

#include <vector>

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
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view elem = path.substr(i, end - i);
    i = end + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(elem);  // a relative path may climb above its start
      }
      continue;
    }
    kept.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < kept.size(); k++) {
    if (k) out += '/';
    out += kept[k];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (any) joined += '/';
    joined += p;
    any = true;
  }
  return any ? cleanPath(joined) : "";
}

std::string_view extension(std::string_view path) {
  for (size_t i = path.size(); i > 0; i--) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

#endif

}  // namespace kiln::manifest

/*
 * Cleans and joins Windows paths as text, without asking the file system. cleanWindowsPath cuts
 * off the volume first, so that no ".." can remove it, and passes the rest to cleanElements.
 * joinWindowsPath strings its parts together and cleans the result once, so a ".." in one part can
 * cancel an element of an earlier one.
 */
#include "manifest/winpath.h"

#include <vector>

namespace kiln::manifest {
namespace {

bool isSep(char c) {
  return c == '\\' || c == '/';
}

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string cleanElements(std::string_view rest, char sep, bool windowsSeparators) {
  auto separates = [&](char c) { return c == '/' || (windowsSeparators && c == '\\'); };
  bool rooted = !rest.empty() && separates(rest.front());
  std::vector<std::string_view> kept;
  size_t i = 0;
  while (i < rest.size()) {
    size_t end = i;
    while (end < rest.size() && !separates(rest[end])) end++;
    std::string_view elem = rest.substr(i, end - i);
    i = end + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A kept ".." must not be cancelled by the next one: "a/../../b" drops "a", keeps the second
      // ".." and ends as "..", "b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(elem);  // a relative path may climb above its start
      }
      continue;
    }
    kept.push_back(elem);
  }
  std::string out = rooted ? std::string(1, sep) : "";
  for (size_t k = 0; k < kept.size(); k++) {
    if (k) out += sep;
    out += kept[k];
  }
  return out;
}

size_t windowsVolumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  // "\\host\share": two separators, a host name, a separator, a share name.
  if (path.size() < 5 || !isSep(path[0]) || !isSep(path[1]) || isSep(path[2]) || path[2] == '.') return 0;
  size_t host = 3;
  while (host < path.size() && !isSep(path[host])) host++;
  if (host + 1 >= path.size() || isSep(path[host + 1])) return 0;
  size_t share = host + 1;
  while (share < path.size() && !isSep(path[share])) share++;
  // For "\\host\share\x" this is 12, the index of the separator after the share.
  return share;
}

std::string cleanWindowsPath(std::string_view path) {
  size_t volLen = windowsVolumeLength(path);
  std::string vol(path.substr(0, volLen));
  for (char& c : vol) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = path.substr(volLen);
  if (rest.empty()) {
    // A drive's volume is exactly 2 long, so anything longer is a share.
    if (volLen > 2) return vol;  // a network share is its own root
    return vol + ".";
  }
  std::string out = vol + cleanElements(rest, '\\', true);
  // Only an unrooted rest can vanish entirely, as in "C:a\..", which becomes "C:.".
  if (out.size() == vol.size()) out += '.';
  return out;
}

std::string joinWindowsPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    // Tested before each part is added: "C:", "x", "y" gives "C:x", then "C:x\y".
    bool bareDrive = joined.size() == 2 && windowsVolumeLength(joined) == 2;
    if (any && !bareDrive) joined += '\\';
    joined += p;
    any = true;
  }
  return any ? cleanWindowsPath(joined) : "";
}

// Scans backwards and stops at a separator, so "a.b\c" has no extension. The result points into
// path's own characters.
std::string_view windowsExtension(std::string_view path) {
  for (size_t i = path.size(); i > 0; i--) {
    char c = path[i - 1];
    if (isSep(c)) break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

}  // namespace kiln::manifest

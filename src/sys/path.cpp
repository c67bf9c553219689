/*
 * Works on path texts alone and keeps no state between calls. cleanPath sets the volume aside, and
 * cleanElements splits the rest, resolves "." and ".." on a stack and joins what is left.
 * joinPath, parentPath, within and longPathForm build on that cleaned form, while folderPart,
 * lastElement, extension and hasPathElement take the text as written. A bare drive such as "D:"
 * names the drive's current folder, so within and chosenFolder turn it into a root through
 * driveAsRoot.
 */
#include "sys/path.h"

#include <vector>

#include "sys/strings.h"

namespace kiln::sys {
namespace {

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Zero under the slash rules, so that callers can treat both sets of rules with the same
// arithmetic.
size_t volumeLength(std::string_view path, PathRules rules) {
  return rules == PathRules::windows ? windowsVolumeLength(path) : 0;
}

// The elements after the volume, cleaned and joined with the rules' separator; a leading separator
// when rooted.
std::string cleanElements(std::string_view rest, PathRules rules) {
  bool rooted = !rest.empty() && isPathSeparator(rest.front(), rules);
  std::vector<std::string_view> kept;
  size_t i = 0;
  while (i < rest.size()) {
    size_t end = i;
    while (end < rest.size() && !isPathSeparator(rest[end], rules)) end++;
    std::string_view elem = rest.substr(i, end - i);
    // Steps over the separator as well; after the last element i is one past the size, which ends
    // the loop.
    i = end + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A ".." that was kept cannot be removed by the next one: "../../a" keeps both, while in
      // "a/../.." the first removes "a" and the second is kept. At a root there is nothing above,
      // so it is dropped.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(elem);  // a relative path may climb above its start
      }
      continue;
    }
    kept.push_back(elem);
  }
  char sep = pathSeparator(rules);
  std::string out = rooted ? std::string(1, sep) : "";
  for (size_t k = 0; k < kept.size(); k++) {
    if (k) out += sep;
    out += kept[k];
  }
  return out;
}

}  // namespace

char pathSeparator(PathRules rules) {
  return rules == PathRules::windows ? '\\' : '/';
}

bool isPathSeparator(char c, PathRules rules) {
  return c == '/' || (rules == PathRules::windows && c == '\\');
}

size_t windowsVolumeLength(std::string_view path) {
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  // "\\host\share": two separators, a host name, a separator, a share name.
  if (path.size() < 5 || !sep(path[0]) || !sep(path[1]) || sep(path[2]) || path[2] == '.') return 0;
  size_t host = 3;
  while (host < path.size() && !sep(path[host])) host++;
  // A share name of at least one character must follow the host: "\\host\" and "\\host\\x" have no
  // volume.
  if (host + 1 >= path.size() || sep(path[host + 1])) return 0;
  size_t share = host + 1;
  while (share < path.size() && !sep(path[share])) share++;
  return share;
}

std::string cleanPath(std::string_view path, PathRules rules) {
  size_t volLen = volumeLength(path, rules);
  std::string vol(path.substr(0, volLen));
  for (char& c : vol) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = path.substr(volLen);
  if (rest.empty() && volLen > 2) return vol;  // a network share is its own root
  std::string out = vol + cleanElements(rest, rules);
  // Nothing was left after the volume, so the current folder is written out: "" gives "." and "C:"
  // gives "C:.".
  if (out.size() == vol.size()) out += '.';
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts, PathRules rules) {
  std::string joined;
  bool any = false;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    // Looks at the text joined so far, so it holds only right after the drive: "C:", "x", "y"
    // gives "C:x" and then "C:x\y".
    bool bareDrive = rules == PathRules::windows && joined.size() == 2 && windowsVolumeLength(joined) == 2;
    if (any && !bareDrive) joined += pathSeparator(rules);
    joined += p;
    any = true;
  }
  return any ? cleanPath(joined, rules) : "";
}

std::string parentPath(std::string_view path, PathRules rules) {
  std::string clean = cleanPath(path, rules);
  size_t volLen = volumeLength(clean, rules);
  size_t sep = clean.find_last_of(pathSeparator(rules));
  // A separator before volLen belongs to the volume itself: in "\\host\share" the last one is at 6
  // and the volume is 12 long, so there is no parent to cut down to.
  if (sep == std::string::npos || sep < volLen) {
    // "x", "C:x", "\\host\share": the folder it is relative to, or the share itself
    if (volLen == 0) return ".";
    return volLen > 2 ? clean : clean.substr(0, volLen) + ".";
  }
  // The root's separator has to stay: "C:\x" gives "C:\", as "C:" would mean the drive's current
  // folder.
  if (sep == volLen) return clean.substr(0, sep + 1);  // an element at the root
  return clean.substr(0, sep);
}

bool isAbsolutePath(std::string_view path, PathRules rules) {
  size_t volLen = volumeLength(path, rules);
  // A network share is a root even with nothing after it, so no separator is asked for.
  if (volLen > 2) return true;
  return path.size() > volLen && isPathSeparator(path[volLen], rules);
}

std::string driveAsRoot(std::string_view path, PathRules rules) {
  std::string out(path);
  if (rules == PathRules::windows && out.size() == 2 && windowsVolumeLength(out) == 2) out += '\\';
  return out;
}

bool within(std::string_view rootText, std::string_view pathText, PathRules rules) {
  std::string root = driveAsRoot(rootText, rules), path = driveAsRoot(pathText, rules);
  std::string base = cleanPath(root, rules);
  // A path with a root or a drive of its own stands by itself; joining "C:x" under root would make
  // it look inside. Others are joined before cleaning, so that ".." is resolved against root: "/r"
  // and "a/../../b" give "/b", which is outside.
  std::string full = isAbsolutePath(path, rules) || volumeLength(path, rules) > 0
                         ? cleanPath(path, rules)
                         : joinPath({root, path}, rules);
  if (full == base) return true;
  if (base == ".") {  // a relative root: anything that does not climb out of it
    return !isAbsolutePath(full, rules) && volumeLength(full, rules) == 0 && full != ".." &&
           !(full.size() > 2 && full[0] == '.' && full[1] == '.' && isPathSeparator(full[2], rules));
  }
  // A root such as "/" or "C:\" already ends with its separator.
  std::string prefix = base;
  // The closing separator makes the comparison stop at whole elements; without it "/rx" would
  // count as inside "/r".
  if (prefix.empty() || prefix.back() != pathSeparator(rules)) prefix += pathSeparator(rules);
  if (full.size() <= prefix.size()) return false;
  if (rules == PathRules::windows) {
    // Windows names compare without regard to ASCII letter case.
    for (size_t i = 0; i < prefix.size(); i++) {
      char a = full[i], b = prefix[i];
      if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
      if (a != b) return false;
    }
    return true;
  }
  return full.compare(0, prefix.size(), prefix) == 0;
}

size_t lastSeparator(std::string_view path, PathRules rules) {
  return path.find_last_of(rules == PathRules::windows ? "/\\" : "/");
}

std::string folderPart(std::string_view path, PathRules rules) {
  size_t sep = lastSeparator(path, rules);
  if (sep == std::string_view::npos) return ".";
  // Covers "/x" and "C:\x", where cutting the separator off would turn the root into an empty text
  // or a bare drive.
  bool root = sep == 0 || (sep == 2 && volumeLength(path, rules) == 2);
  return std::string(path.substr(0, root ? sep + 1 : sep));
}

std::string_view lastElement(std::string_view path, PathRules rules) {
  size_t sep = lastSeparator(path, rules);
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

namespace {

// The length of UTF-8 text in UTF-16 units: one for each character, two for one beyond U+FFFF.
size_t utf16Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) {
    // Continuation bytes (10xxxxxx) add nothing, so each character is counted at its first byte. A
    // first byte from 0xf0 on starts a four-byte character, a surrogate pair in UTF-16, and adds
    // one more.
    if ((c & 0xc0) != 0x80) n++;
    if (c >= 0xf0) n++;
  }
  return n;
}

}  // namespace

std::string longPathForm(std::string_view path) {
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  // Such a path already bypasses the usual parsing or names a device, so a second prefix would
  // spoil it.
  bool device = path.size() >= 4 && sep(path[0]) && sep(path[1]) && (path[2] == '?' || path[2] == '.') && sep(path[3]);
  if (device || utf16Length(path) < kLongPathFrom || !isAbsolutePath(path, PathRules::windows)) {
    return std::string(path);
  }
  size_t volLen = windowsVolumeLength(path);
  if (volLen == 2) return "\\\\?\\" + cleanPath(path, PathRules::windows);
  // substr(2) drops the two leading backslashes, which the "\\?\UNC\" prefix replaces.
  if (volLen > 2) return "\\\\?\\UNC\\" + cleanPath(path, PathRules::windows).substr(2);
  return std::string(path);  // "\x": rooted on the current drive, which only the system knows
}

std::string chosenFolder(std::string_view answer, PathRules rules) {
  std::string path(trimSpace(answer));
  if (path.size() < 2) return path;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // The loop above has taken the share root's separator too, so it is put back here; a
  // two-character drive is left to driveAsRoot.
  if (rules == PathRules::windows && path.size() > 2 && windowsVolumeLength(path) == path.size()) path += '\\';
  return driveAsRoot(path, rules);
}

std::string_view extension(std::string_view path, PathRules rules) {
  // Searches from the end and stops at the first separator, so a dot in a folder's name does not
  // count: "/a.b/x" has no extension.
  for (size_t i = path.size(); i > 0; i--) {
    char c = path[i - 1];
    if (isPathSeparator(c, rules)) break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

bool hasPathElement(std::string_view path, std::string_view element, PathRules rules) {
  // Runs up to from == path.size(), so that an empty path and the end of "a/" each yield one empty
  // element.
  for (size_t from = 0; from <= path.size();) {
    size_t end = from;
    while (end < path.size() && !isPathSeparator(path[end], rules)) end++;
    if (path.substr(from, end - from) == element) return true;
    from = end + 1;
  }
  return false;
}

}  // namespace kiln::sys

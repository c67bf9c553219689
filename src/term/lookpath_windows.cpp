#include <windows.h>

#include "sys/path.h"
#include "sys/paths.h"
#include "sys/strings.h"
#include "sys/wide_windows.h"
#include "term/term.h"

namespace kiln::term {
namespace {

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// The program extensions the system tries, from PATHEXT (".com;.exe;.bat;.cmd" when unset).
std::vector<std::string> programExtensions() {
  std::string list = sys::getenvOr("PATHEXT");
  if (list.empty()) list = ".com;.exe;.bat;.cmd";
  std::vector<std::string> exts;
  for (std::string& e : split(list, ';')) {
    if (e.empty()) continue;
    if (e.front() != '.') e = "." + e;
    exts.push_back(lowerAscii(e));
  }
  return exts;
}

bool isFile(const std::string& path) {
  DWORD attrs = GetFileAttributesW(sys::widePath(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The file itself when it has an extension and exists, else the first of file + extension that exists.
std::string findExecutable(const std::string& file, const std::vector<std::string>& exts) {
  size_t last = file.find_last_of(":\\/.");
  if (last != std::string::npos && file[last] == '.' && isFile(file)) return file;
  for (const std::string& e : exts) {
    if (isFile(file + e)) return file + e;
  }
  return "";
}

// PATH entries; an entry may be quoted to hold a ";".
std::vector<std::string> pathEntries(const std::string& path) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : path) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

// A name with a drive or a separator is tried where it points (a relative one from dir); other names only
// in the PATH folders, not in the current folder, so that a file dropped beside the program never stands
// in for a system program.
Result<std::string> lookPath(const std::string& name, const std::string& dir) {
  Error notFound = Error::msg("exec: \"" + name + "\": executable file not found in %PATH%");
  if (name.empty()) return notFound;
  std::vector<std::string> exts = programExtensions();
  if (name.find_first_of(":\\/") != std::string::npos) {
    // "C:x" is relative to the drive's own current folder, not to dir: only a name without a volume joins.
    bool fromDir = !dir.empty() && sys::windowsVolumeLength(name) == 0 &&
                   !sys::isAbsolutePath(name, sys::PathRules::windows);
    char last = dir.empty() ? '\\' : dir.back();
    std::string path = fromDir ? dir + (last == '\\' || last == '/' ? "" : "\\") + name : name;
    std::string found = findExecutable(path, exts);
    if (found.empty()) return notFound;
    return found;
  }
  for (const std::string& dir : pathEntries(sys::getenvOr("PATH"))) {
    if (dir.empty()) continue;
    char last = dir.back();
    std::string candidate = dir + (last == '\\' || last == '/' ? "" : "\\") + name;
    std::string found = findExecutable(candidate, exts);
    if (!found.empty()) return found;
  }
  return notFound;
}

}  // namespace kiln::term

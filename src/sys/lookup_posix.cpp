/*
 * Tells what a path is with one stat or lstat call, and lists a folder through readdir, taking the
 * entry type from the listing where it is given.
 */
#include <dirent.h>
#include <sys/stat.h>

#include "sys/lookup.h"

namespace kiln::sys {

FileKind kindOf(const std::string& path, bool follow) {
  struct stat info;
  if (path.empty() || (follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
    return FileKind::missing;
  }
  // Whatever exists and is not a folder counts as a file: a FIFO, a device or an unfollowed link
  // too.
  return S_ISDIR(info.st_mode) ? FileKind::folder : FileKind::file;
}

bool listFolder(const std::string& dir, const std::function<bool(const std::string&, bool)>& each) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (const dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {  // the listing does not say: ask about the entry itself, unfollowed
      struct stat info;
      std::string path = dir + "/" + name;
      folder = ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    // Leaves the loop rather than the function, so that closedir still runs and a stopped listing
    // returns true.
    if (!each(name, folder)) break;
  }
  closedir(d);
  return true;
}

}  // namespace kiln::sys

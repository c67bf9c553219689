#include "sys/files.h"

#include <sys/stat.h>

#include <cerrno>

namespace kiln::sys {

Error makeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Error{} : Error::msg("mkdir " + path + ": not a directory");
  }
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) KILN_TRY(makeDirs(path.substr(0, slash), mode));
#ifdef _WIN32
  (void)mode;
  if (mkdir(path.c_str()) != 0 && errno != EEXIST) return Error::fromErrno("mkdir " + path, errno);
#else
  if (mkdir(path.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return Error::fromErrno("mkdir " + path, errno);
#endif
  return {};
}

}  // namespace kiln::sys

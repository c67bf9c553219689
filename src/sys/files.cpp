#include "sys/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include "sys/wide_windows.h"
#endif

namespace kiln::sys {

#ifdef _WIN32

// Either slash separates; a drive ("C:") or a drive's root ("C:\") is never made, only looked at.
Error makeDirs(const std::string& path, unsigned mode) {
  (void)mode;  // Windows folders have no mode bits
  if (path.empty()) return {};
  std::wstring wide = widen(path);
  struct _stat64 st;
  if (_wstat64(wide.c_str(), &st) == 0) {
    return (st.st_mode & _S_IFDIR) ? Error{} : Error::msg("mkdir " + path + ": not a directory");
  }
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0) {
    std::string parent = path.substr(0, slash);
    bool driveOnly = parent.size() == 2 && parent[1] == ':';
    if (!driveOnly) KILN_TRY(makeDirs(parent, mode));
  }
  if (_wmkdir(wide.c_str()) != 0 && errno != EEXIST) return Error::fromErrno("mkdir " + path, errno);
  return {};
}

int openFile(const std::string& path, int flags, unsigned mode) {
  return _wopen(widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, (mode & 0200) ? _S_IREAD | _S_IWRITE : _S_IREAD);
}

Error replaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Error::wrap("rename " + from, lastError());
  return {};
}

#else

Error makeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Error{} : Error::msg("mkdir " + path + ": not a directory");
  }
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) KILN_TRY(makeDirs(path.substr(0, slash), mode));
  if (mkdir(path.c_str(), mode_t(mode)) != 0 && errno != EEXIST)
    return Error::fromErrno("mkdir " + path, errno);
  return {};
}

int openFile(const std::string& path, int flags, unsigned mode) {
  return ::open(path.c_str(), flags | O_CLOEXEC, mode_t(mode));
}

Error replaceFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Error::fromErrno("rename " + from, errno);
  return {};
}

#endif

std::optional<std::string> readFile(const std::string& path) {
  int fd = openFile(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
#ifdef _WIN32
    int n = _read(fd, buf, sizeof buf);
#else
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  close(fd);
  return out;
}

}  // namespace kiln::sys

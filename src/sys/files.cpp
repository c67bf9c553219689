// The file steps that are the same on both systems, over the calls of files_system.h.
#include "sys/files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "sys/files_system.h"
#include "sys/lookup.h"
#include "sys/path.h"
#include "sys/strings.h"

namespace kiln::sys {

// Not recursive: an archive entry of thousands of elements must not exhaust the stack.
Error makeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  std::vector<std::string> missing;  // deepest first
  for (std::string p = cleanPath(path);;) {
    FileKind k = kindOf(p, true);
    if (k == FileKind::folder) break;
    if (k == FileKind::file) return Error::msg("mkdir " + p + ": " + std::strerror(ENOTDIR));
    missing.push_back(p);
    std::string up = parentPath(p);
    if (up == p || up == "." || up.back() == '.') break;  // a root, or the start of a relative path
    p = std::move(up);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    int err = detail::makeFolder(*it, mode);
    if (err == 0 || (err == EEXIST && isDir(*it))) continue;
    return Error::fromErrno("mkdir " + *it, err == EEXIST ? ENOTDIR : err);
  }
  return {};
}

Error writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    int64_t n = detail::writeSome(fd, data.data(), data.size());
    if (n < 0) return Error::fromErrno("write " + path, errno);
    data.remove_prefix(size_t(n));
  }
  return {};
}

Error writeAllAt(int fd, int64_t offset, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    int64_t n = detail::writeSomeAt(fd, offset, data.data(), data.size());
    if (n < 0) return Error::fromErrno("write " + path, errno);
    offset += n;
    data.remove_prefix(size_t(n));
  }
  return {};
}

Result<std::pair<int, std::string>> detail::createNew(const std::string& prefix, const std::string& suffix,
                                                      unsigned mode, int extraFlags) {
  std::random_device rd;
  for (int attempt = 0;; attempt++) {
    std::string name = prefix + strf("%08x", unsigned(rd())) + suffix;
    int fd = openFile(name, O_RDWR | O_CREAT | O_EXCL | extraFlags, mode);
    if (fd >= 0) return std::make_pair(fd, name);
    if (errno != EEXIST || attempt >= 16) return Error::fromErrno("open " + prefix + "*" + suffix, errno);
  }
}

Result<std::pair<int, std::string>> createUniqueFile(const std::string& prefix, const std::string& suffix,
                                                     unsigned mode) {
  return detail::createNew(prefix, suffix, mode, 0);
}

std::optional<std::string> readFile(const std::string& path) {
  return readFile(path, SIZE_MAX - 1);
}

std::optional<std::string> readFile(const std::string& path, size_t maxBytes) {
  int fd = openRegular(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  while (out.size() <= maxBytes) {
    int64_t n = detail::readSome(fd, buf, std::min(sizeof buf, maxBytes + 1 - out.size()));
    if (n < 0) {
      (void)closeFile(fd, path);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  (void)closeFile(fd, path);
  return out;
}

}  // namespace kiln::sys

#include "sys/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "sys/path.h"
#include "sys/strings.h"
#ifdef _WIN32
#include "sys/wide_windows.h"
#endif

namespace kiln::sys {

namespace {

enum class Node { missing, folder, other };

#ifdef _WIN32
Node nodeAt(const std::string& path) {
  struct _stat64 st;
  if (_wstat64(widen(path).c_str(), &st) != 0) return Node::missing;
  return (st.st_mode & _S_IFDIR) ? Node::folder : Node::other;
}
// 0, or the errno of a failed mkdir. Windows folders have no mode bits.
int makeFolder(const std::string& path, unsigned) {
  return _wmkdir(widen(path).c_str()) == 0 ? 0 : errno;
}
#else
Node nodeAt(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Node::missing;
  return S_ISDIR(st.st_mode) ? Node::folder : Node::other;
}
int makeFolder(const std::string& path, unsigned mode) {
  return ::mkdir(path.c_str(), mode_t(mode)) == 0 ? 0 : errno;
}
#endif

}  // namespace

// Not recursive: an archive entry of thousands of elements must not exhaust the stack.
Error makeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  std::vector<std::string> missing;  // deepest first
  for (std::string p = cleanPath(path);;) {
    Node n = nodeAt(p);
    if (n == Node::folder) break;
    if (n == Node::other) return Error::msg("mkdir " + p + ": " + std::strerror(ENOTDIR));
    missing.push_back(p);
    std::string up = parentPath(p);
    if (up == p || up == "." || up.back() == '.') break;  // a root, or the start of a relative path
    p = std::move(up);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    int err = makeFolder(*it, mode);
    if (err == 0 || (err == EEXIST && nodeAt(*it) == Node::folder)) continue;
    return Error::fromErrno("mkdir " + *it, err == EEXIST ? ENOTDIR : err);
  }
  return {};
}

#ifdef _WIN32

std::optional<int64_t> fileSize(const std::string& path) {
  struct _stat64 st;
  if (_wstat64(widen(path).c_str(), &st) != 0) return std::nullopt;
  return int64_t(st.st_size);
}

std::optional<int64_t> fileSizeOf(int fd) {
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) return std::nullopt;
  return int64_t(st.st_size);
}

int duplicateFile(int fd) {
  return _dup(fd);
}

int openRegular(const std::string& path, int flags, unsigned mode) {
  int fd = openFile(path, flags, mode);
  struct _stat64 st;
  if (fd < 0 || (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG)) return fd;
  _close(fd);
  errno = EINVAL;
  return -1;
}

int openFile(const std::string& path, int flags, unsigned mode) {
  return _wopen(widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT,
                (mode & 0200) ? _S_IREAD | _S_IWRITE : _S_IREAD);
}

Error replaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Error::wrap("rename " + from, lastError());
  return {};
}

static int readSome(int fd, char* buf, size_t n) {
  return _read(fd, buf, unsigned(n));
}

// A synchronous handle reads and writes at the OVERLAPPED offset and waits for the bytes; at most 1 GiB a
// call, which DWORD counts hold.
static OVERLAPPED at(int64_t offset) {
  OVERLAPPED o{};
  o.Offset = DWORD(uint64_t(offset) & 0xffffffffu);
  o.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  return o;
}
static DWORD chunk(size_t n) {
  return DWORD(n > 0x40000000 ? 0x40000000 : n);
}
// The descriptor's handle, or nullptr with errno EBADF.
static HANDLE handleOf(int fd) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h != INVALID_HANDLE_VALUE) return h;
  errno = EBADF;
  return nullptr;
}

int64_t readAt(int fd, int64_t offset, char* buf, size_t n) {
  HANDLE h = handleOf(fd);
  if (!h) return -1;
  OVERLAPPED where = at(offset);
  DWORD got = 0;
  if (!ReadFile(h, buf, chunk(n), &got, &where)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return int64_t(got);
}

static int64_t writeSomeAt(int fd, int64_t offset, const char* buf, size_t n) {
  HANDLE h = handleOf(fd);
  if (!h) return -1;
  OVERLAPPED where = at(offset);
  DWORD put = 0;
  if (!WriteFile(h, buf, chunk(n), &put, &where)) {
    errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
    return -1;
  }
  return int64_t(put);
}
static int writeSome(int fd, const char* buf, size_t n) {
  return _write(fd, buf, unsigned(n));
}

Error syncFile(int fd, const std::string& path) {
  if (_commit(fd) != 0) return Error::fromErrno("sync " + path, errno);
  return {};
}

Error closeFile(int fd, const std::string& path) {
  if (_close(fd) != 0) return Error::fromErrno("close " + path, errno);
  return {};
}

void removeFile(const std::string& path) {
  (void)_wunlink(widen(path).c_str());
}

bool forgetRange(int, int64_t, int64_t) {
  return false;
}

#else

std::optional<int64_t> fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return int64_t(st.st_size);
}

std::optional<int64_t> fileSizeOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return int64_t(st.st_size);
}

int duplicateFile(int fd) {
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int openRegular(const std::string& path, int flags, unsigned mode) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for its other end. It changes nothing for a
  // regular file, so it is dropped again only for tidiness.
  int fd = openFile(path, flags | O_NONBLOCK, mode);
  struct stat st;
  if (fd < 0) return fd;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  ::close(fd);
  errno = EINVAL;
  return -1;
}

int openFile(const std::string& path, int flags, unsigned mode) {
  return ::open(path.c_str(), flags | O_CLOEXEC, mode_t(mode));
}

Error replaceFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Error::fromErrno("rename " + from, errno);
  return {};
}

static ssize_t readSome(int fd, char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}
int64_t readAt(int fd, int64_t offset, char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::pread(fd, buf, n, off_t(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

static int64_t writeSomeAt(int fd, int64_t offset, const char* buf, size_t n) {
  for (;;) {
    ssize_t put = ::pwrite(fd, buf, n, off_t(offset));
    if (put >= 0 || errno != EINTR) return put;
  }
}

static ssize_t writeSome(int fd, const char* buf, size_t n) {
  for (;;) {
    ssize_t put = ::write(fd, buf, n);
    if (put >= 0 || errno != EINTR) return put;
  }
}

Error syncFile(int fd, const std::string& path) {
  if (::fsync(fd) != 0) return Error::fromErrno("sync " + path, errno);
  return {};
}

Error closeFile(int fd, const std::string& path) {
  if (::close(fd) != 0) return Error::fromErrno("close " + path, errno);
  return {};
}

void removeFile(const std::string& path) {
  (void)::unlink(path.c_str());
}

bool forgetRange(int fd, int64_t offset, int64_t length) {
#ifdef FALLOC_FL_PUNCH_HOLE
  if (length <= 0) return true;
  for (;;) {
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length)) == 0)
      return true;
    if (errno != EINTR) return false;
  }
#else
  (void)fd, (void)offset, (void)length;
  return false;
#endif
}

#endif

Error writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    auto n = writeSome(fd, data.data(), data.size());
    if (n < 0) return Error::fromErrno("write " + path, errno);
    data.remove_prefix(size_t(n));
  }
  return {};
}

Error writeAllAt(int fd, int64_t offset, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    int64_t n = writeSomeAt(fd, offset, data.data(), data.size());
    if (n < 0) return Error::fromErrno("write " + path, errno);
    offset += n;
    data.remove_prefix(size_t(n));
  }
  return {};
}

namespace {

Result<std::pair<int, std::string>> createNew(const std::string& prefix, const std::string& suffix,
                                              unsigned mode, int extraFlags) {
  std::random_device rd;
  for (int attempt = 0;; attempt++) {
    std::string name = prefix + strf("%08x", unsigned(rd())) + suffix;
    int fd = openFile(name, O_RDWR | O_CREAT | O_EXCL | extraFlags, mode);
    if (fd >= 0) return std::make_pair(fd, name);
    if (errno != EEXIST || attempt >= 16) return Error::fromErrno("open " + prefix + "*" + suffix, errno);
  }
}

}  // namespace

Result<std::pair<int, std::string>> createUniqueFile(const std::string& prefix, const std::string& suffix,
                                                     unsigned mode) {
  return createNew(prefix, suffix, mode, 0);
}

Result<std::pair<int, std::string>> createScratchFile(const std::string& prefix, const std::string& suffix) {
#ifdef _WIN32
  return createNew(prefix, suffix, 0600, _O_TEMPORARY);
#else
  auto made = createNew(prefix, suffix, 0600, 0);
  if (made.ok()) removeFile(made->second);
  return made;
#endif
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = openRegular(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = readSome(fd, buf, sizeof buf);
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

// The file steps on Windows: paths through the UTF-16 calls, descriptors of the C runtime in binary mode.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "sys/files.h"
#include "sys/files_system.h"
#include "sys/wide_windows.h"

namespace kiln::sys {
namespace {

// A synchronous handle reads and writes at the OVERLAPPED offset and waits for the bytes; at most 1 GiB a
// call, which DWORD counts hold.
OVERLAPPED at(int64_t offset) {
  OVERLAPPED o{};
  o.Offset = DWORD(uint64_t(offset) & 0xffffffffu);
  o.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  return o;
}

DWORD chunk(size_t n) {
  return DWORD(n > 0x40000000 ? 0x40000000 : n);
}

// The descriptor's handle, or nullptr with errno EBADF.
HANDLE handleOf(int fd) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h != INVALID_HANDLE_VALUE) return h;
  errno = EBADF;
  return nullptr;
}

}  // namespace

// Windows folders have no mode bits.
int detail::makeFolder(const std::string& path, unsigned) {
  return _wmkdir(widePath(path).c_str()) == 0 ? 0 : errno;
}

int64_t detail::readSome(int fd, char* buf, size_t n) {
  return _read(fd, buf, unsigned(chunk(n)));
}

int64_t detail::writeSome(int fd, const char* buf, size_t n) {
  return _write(fd, buf, unsigned(chunk(n)));
}

int64_t detail::writeSomeAt(int fd, int64_t offset, const char* buf, size_t n) {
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

std::optional<int64_t> fileSize(const std::string& path) {
  // The system's own call: the C runtime's stat may take the "?" of a long path's form for a wildcard.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::optional<int64_t> fileSizeOf(int fd) {
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) return std::nullopt;
  return int64_t(st.st_size);
}

unsigned creationMask() {
  return 0;
}

int duplicateFile(int fd) {
  return _dup(fd);
}

int openFile(const std::string& path, int flags, unsigned mode) {
  return _wopen(widePath(path).c_str(), flags | _O_BINARY | _O_NOINHERIT,
                (mode & 0200) ? _S_IREAD | _S_IWRITE : _S_IREAD);
}

int openRegular(const std::string& path, int flags, unsigned mode) {
  int fd = openFile(path, flags, mode);
  struct _stat64 st;
  if (fd < 0 || (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG)) return fd;
  _close(fd);
  errno = EINVAL;
  return -1;
}

Error replaceFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Error::wrap("rename " + from, lastError());
  return {};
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

Error syncFile(int fd, const std::string& path) {
  if (_commit(fd) != 0) return Error::fromErrno("sync " + path, errno);
  return {};
}

Error closeFile(int fd, const std::string& path) {
  if (_close(fd) != 0) return Error::fromErrno("close " + path, errno);
  return {};
}

void removeFile(const std::string& path) {
  (void)_wunlink(widePath(path).c_str());
}

void removeEmptyFolder(const std::string& path) {
  (void)_wrmdir(widePath(path).c_str());
}

bool forgetRange(int, int64_t, int64_t) {
  return false;
}

// The system deletes the file when its last descriptor closes.
Result<std::pair<int, std::string>> createScratchFile(const std::string& prefix, const std::string& suffix) {
  return detail::createNew(prefix, suffix, 0600, _O_TEMPORARY);
}

}  // namespace kiln::sys

// The file steps on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "sys/files.h"
#include "sys/files_system.h"

namespace kiln::sys {

int detail::makeFolder(const std::string& path, unsigned mode) {
  // The process's umask is taken out of mode: 0777 under umask 022 makes a 0755 folder. A path
  // that already exists comes back as EEXIST.
  return ::mkdir(path.c_str(), mode_t(mode)) == 0 ? 0 : errno;
}

int64_t detail::readSome(int fd, char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    // EINTR means the signal came before any byte moved, so asking again loses nothing. A short
    // count is passed on, and 0 means the end of the file; a caller that needs all n bytes has to
    // loop.
    if (got >= 0 || errno != EINTR) return got;
  }
}

int64_t detail::writeSome(int fd, const char* buf, size_t n) {
  for (;;) {
    ssize_t put = ::write(fd, buf, n);
    if (put >= 0 || errno != EINTR) return put;
  }
}

int64_t detail::writeSomeAt(int fd, int64_t offset, const char* buf, size_t n) {
  for (;;) {
    // On Linux a descriptor opened with O_APPEND appends here whatever the offset.
    ssize_t put = ::pwrite(fd, buf, n, off_t(offset));
    if (put >= 0 || errno != EINTR) return put;
  }
}

std::optional<int64_t> fileSize(const std::string& path) {
  struct stat st;
  // Links are followed and folders have a size too, so a value doesn't prove a regular file.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return int64_t(st.st_size);
}

std::optional<int64_t> fileSizeOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return int64_t(st.st_size);
}

unsigned creationMask() {
  // Reading the mask here leaves it untouched for the other threads, which share it. The "e" keeps
  // the descriptor from programs started meanwhile.
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return mask & 0777;
  }
  // Elsewhere the only way to read it is to set it and put it back.
  mode_t mask = ::umask(022);
  ::umask(mask);
  return unsigned(mask) & 0777;
}

int duplicateFile(int fd) {
  // Takes the lowest free number. The copy shares its file position with fd, but is closed on
  // exec.
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int openFile(const std::string& path, int flags, unsigned mode) {
  return ::open(path.c_str(), flags | O_CLOEXEC, mode_t(mode));
}

int openRegular(const std::string& path, int flags, unsigned mode) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for its other end. It changes nothing for a
  // regular file, so it is dropped again only for tidiness.
  int fd = openFile(path, flags | O_NONBLOCK, mode);
  struct stat st;
  // Returns with open's own errno, such as ENXIO for a FIFO opened for writing that nobody reads.
  if (fd < 0) return fd;
  // The open descriptor is checked, not the path, so the file can't be swapped between check and
  // use.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  ::close(fd);
  // Set after close, which may change errno itself.
  errno = EINVAL;
  return -1;
}

Error replaceFile(const std::string& from, const std::string& to) {
  // An existing target is replaced in one step; between two file systems rename fails with EXDEV.
  if (std::rename(from.c_str(), to.c_str()) != 0) return Error::fromErrno("rename " + from, errno);
  return {};
}

int64_t readAt(int fd, int64_t offset, char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::pread(fd, buf, n, off_t(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

Error syncFile(int fd, const std::string& path) {
  if (::fsync(fd) != 0) return Error::fromErrno("sync " + path, errno);
  return {};
}

Error closeFile(int fd, const std::string& path) {
  // Not retried on EINTR: Linux has already freed the number, and another thread may have it by
  // then.
  if (::close(fd) != 0) return Error::fromErrno("close " + path, errno);
  return {};
}

void removeFile(const std::string& path) {
  (void)::unlink(path.c_str());
}

void removeEmptyFolder(const std::string& path) {
  (void)::rmdir(path.c_str());
}

bool forgetRange(int fd, int64_t offset, int64_t length) {
#ifdef FALLOC_FL_PUNCH_HOLE
  // fallocate refuses a length of 0 or less, though there is nothing to forget.
  if (length <= 0) return true;
  for (;;) {
    // The range reads as zeros afterwards and the file's size stays.
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length)) == 0)
      return true;
    if (errno != EINTR) return false;
  }
#else
  (void)fd, (void)offset, (void)length;
  return false;
#endif
}

// The name goes at once; the descriptor still reads and writes the file.
Result<std::pair<int, std::string>> createScratchFile(const std::string& prefix, const std::string& suffix) {
  // The name in the result no longer exists once this returns; closing the descriptor frees the
  // space.
  auto made = detail::createNew(prefix, suffix, 0600, 0);
  if (made.ok()) removeFile(made->second);
  return made;
}

}  // namespace kiln::sys

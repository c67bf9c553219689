/*
 * Holds the lock through an open descriptor that the object owns, so the lock lasts as long as the
 * object does.
 */
#include "sys/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "sys/files.h"
#include "sys/path.h"

namespace kiln::sys {

Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::string& folder) {
  const std::string path = joinPath({folder, ".kiln-lock"});
  // The file stays behind after unlocking; its presence alone doesn't mean the folder is held.
  int fd = openRegular(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) return Error::fromErrno("open " + path, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved because close may change errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Error::msg("held");
    return Error::fromErrno("lock " + path, err);
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() {
  ::close(int(handle_));  // closing the descriptor lets the lock go
}

}  // namespace kiln::sys

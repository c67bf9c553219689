/*
 * Locks one byte of the lock file through a handle that the object owns until it is destroyed.
 */
#include "sys/folder_lock.h"

#include <windows.h>

#include "sys/path.h"
#include "sys/wide_windows.h"

namespace kiln::sys {

Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::string& folder) {
  const std::string path = joinPath({folder, ".kiln-lock"});
  // Sharing lets a second process open the file too, so that it fails at the lock with "held" and
  // not here with a sharing violation.
  HANDLE h = CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error::msg("open " + path + ": " + systemMessage(GetLastError()));
  OVERLAPPED at{};
  // The byte at offset 0 may be locked even in an empty file.
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return Error::msg("held");
    return Error::msg("lock " + path + ": " + systemMessage(err));
  }
  return std::unique_ptr<FolderLock>(new FolderLock(reinterpret_cast<intptr_t>(h)));
}

FolderLock::~FolderLock() {
  CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing the handle lets the lock go
}

}  // namespace kiln::sys

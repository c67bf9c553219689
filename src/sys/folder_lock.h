// A lock on a folder, held by one process at a time: a file in the folder locked through the system
// (flock on Linux, LockFileEx on Windows), so that the system lets it go when the process dies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sys/error.h"

namespace kiln::sys {

class FolderLock {
 public:
  // Locks folder (its file ".kiln-lock", made when missing) without waiting. Errors: ErrorKind::other
  // "held" when another holder has it; the system's error for a file that cannot be opened.
  static Result<std::unique_ptr<FolderLock>> take(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;  // the descriptor, or the Windows handle
};

}  // namespace kiln::sys

// The system calls that the shared file steps of files.cpp are built on; files_posix.cpp and
// files_windows.cpp hold each system's. Not for use outside sys/.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "sys/error.h"

namespace kiln::sys::detail {

// Makes the one folder path with this mode (Windows folders have none); 0, or the errno of the failure.
int makeFolder(const std::string& path, unsigned mode);

// One read or write of up to n bytes, retried when a signal interrupts it; the bytes moved, or -1 and errno.
int64_t readSome(int fd, char* buf, size_t n);
int64_t writeSome(int fd, const char* buf, size_t n);
// One write at offset that neither uses nor moves the file's position.
int64_t writeSomeAt(int fd, int64_t offset, const char* buf, size_t n);

// Creates a new file named prefix, eight random hex digits and suffix, opened with O_RDWR | O_CREAT |
// O_EXCL and extraFlags; as createUniqueFile.
Result<std::pair<int, std::string>> createNew(const std::string& prefix, const std::string& suffix, unsigned mode,
                                              int extraFlags);

}  // namespace kiln::sys::detail

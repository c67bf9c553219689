// File-system steps shared by several parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sys/error.h"

namespace kiln::sys {

// Creates path and its missing parents with this mode (before the umask), like mkdir -p.
Error makeDirs(const std::string& path, unsigned mode = 0777);

// The process's file creation mask (umask), which the system takes from the mode of every file and
// folder made; read without changing it where the system can tell (Linux's /proc/self/status). 0 on
// Windows.
unsigned creationMask();

// Opens path like open(2) (flags from <fcntl.h>), never inherited by started programs; on Windows through
// the UTF-16 call and in binary mode, so that paths outside the ANSI code page work. -1 and errno on failure.
int openFile(const std::string& path, int flags, unsigned mode = 0666);

// Opens path like openFile, but only a regular file (or, with O_CREAT, a new one): a FIFO, a device or
// a folder in its place never blocks the open and fails with EINVAL, so that a reader takes it for absent.
int openRegular(const std::string& path, int flags, unsigned mode = 0666);

// The size of the file at path, or nullopt when it cannot be looked at.
std::optional<int64_t> fileSize(const std::string& path);

// The size of the open file fd, or nullopt when it cannot be looked at.
std::optional<int64_t> fileSizeOf(int fd);

// A second descriptor of the open file fd, never inherited by started programs; -1 and errno on failure.
int duplicateFile(int fd);

// The whole file, or nullopt when it cannot be read or is not a regular file.
std::optional<std::string> readFile(const std::string& path);
// The same, reading no more than maxBytes + 1 bytes: a longer text means a larger file.
std::optional<std::string> readFile(const std::string& path, size_t maxBytes);

// Reads up to n bytes of fd at offset without moving or using the file's position, so that threads may
// read one descriptor at once; the bytes read (0 at the end), or -1 and errno.
int64_t readAt(int fd, int64_t offset, char* buf, size_t n);

// Gives the file system back the length bytes of fd at offset, which nobody reads again: they read as
// zeros afterwards and hold neither disk space nor cached pages; the file's size stays. Whether the
// system did (Linux file systems that punch holes); elsewhere nothing happens.
bool forgetRange(int fd, int64_t offset, int64_t length);

// Writes all of data to fd, going on after short writes; "write PATH: cause" on failure.
Error writeAll(int fd, std::string_view data, const std::string& path);

// Writes all of data to fd at offset, like writeAll but without moving or using the file's position;
// "write PATH: cause" on failure.
Error writeAllAt(int fd, int64_t offset, std::string_view data, const std::string& path);

// Makes fd's data reach the disk; "sync PATH: cause" on failure.
Error syncFile(int fd, const std::string& path);

// Closes fd; "close PATH: cause" on failure.
Error closeFile(int fd, const std::string& path);

// Removes the file at path; a failure is ignored (it is gone, or it was never made).
void removeFile(const std::string& path);
// Removes the folder at path if it is empty; a failure is ignored (it holds something, or is gone).
void removeEmptyFolder(const std::string& path);

// Creates a file named prefix, eight random hex digits and suffix that no other writer uses, open for
// reading and writing, with this mode; its descriptor and name. On failure the error names prefix + "*" +
// suffix and gives the system's cause ("open /tmp/kiln-*.zip: No such file or directory").
Result<std::pair<int, std::string>> createUniqueFile(const std::string& prefix, const std::string& suffix,
                                                     unsigned mode = 0666);

// Creates a file like createUniqueFile that is gone when the program is, however it ends: on POSIX its name
// is removed at once (the descriptor still reads and writes it), on Windows the system deletes it when its
// last descriptor closes, which the end of the process does too. Read it back through the descriptor.
Result<std::pair<int, std::string>> createScratchFile(const std::string& prefix, const std::string& suffix);

// Renames from over to in one step, replacing an existing file (on Windows too, where a plain rename
// refuses an existing target).
Error replaceFile(const std::string& from, const std::string& to);

}  // namespace kiln::sys

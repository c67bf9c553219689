// Unpacking a code host archive into a folder: the top folder dropped, every entry kept inside the
// destination, nothing written through a link, nothing longer than the archive says.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "sys/error.h"

namespace kiln::fetch {

class Streamed;

struct UnzipOptions {
  // Looked at before each entry and between the chunks of each file; set, the unpacking stops with
  // "cancelled".
  const std::atomic<bool>* cancel = nullptr;
  // An open descriptor of the archive (read from its start); -1 opens zipPath. The descriptor stays the
  // caller's. zipPath names the archive in errors either way.
  int fd = -1;
  // Threads that extract entries at once; 0 chooses (unpackThreads in threads.h).
  unsigned threads = 0;
  // The local headers read while the archive arrived and the files written from them (stream.h). Each
  // must be an entry of the central directory with the same method, sizes and CRC, or unzip fails with
  // "<entry name>: the archive's local header and central directory disagree"; a file written is not
  // written again, only given its mode (or removed, when the central directory says it is a link).
  // The central directory is then read straight from the file (central_directory.h) and libzip opens
  // the archive only for the entries left to extract, or when that reader leaves the directory to it.
  Streamed* streamed = nullptr;
  // Filled with lines for the build log about the entries unpacked: each pair of paths that differ only
  // in letter case (casePairText), on every system.
  std::vector<std::string>* notes = nullptr;
};

// Unpacks the zip at zipPath into dest, dropping the top folder. Before anything is written, the sum of
// the entries' declared sizes is held against the free space of dest's file system: "Not enough free
// space in <dest>: <N> GB needed, <M> GB free." (ErrorKind::space). An entry that would land outside
// dest fails with "<entry name>: a path outside the folder"; one whose folders or file are reached
// through a link already on the disk with "<entry name>: a path through a link" (ErrorKind::disk); one
// whose data is longer or shorter than its declared size with "<entry name>: the archive's size for
// this file is wrong". Folders get 0777, files (mode & 0111) | 0666, both less the umask; symbolic links and
// entries named
// ".git" or inside a ".git" folder (on Windows in any spelling that opens it: ".GIT", ".git.") are
// skipped; CRCs are checked. On Windows an entry whose path Windows cannot hold (entry_names.h) fails the
// archive with "<entry name>: a name that Windows cannot hold" (ErrorKind::badName) before anything is
// written, and the files written while it arrived are removed; two entries whose paths differ only in
// letter case are one file there, the later one kept. The first error (in the archive's
// order) ends the operation; with more than one thread, entries after it that another thread was
// already writing may be on the disk too. The error's kind: disk when the system refused (its words the
// innermost cause) or libzip could not be loaded, cancelled, space, else badArchive.
Error unzip(const std::string& zipPath, const std::string& dest, const UnzipOptions& options = {});

}  // namespace kiln::fetch

// Source archives: one repository at one reference downloaded from the code host and unpacked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "sys/error.h"

namespace kiln::fetch {

struct Streamed;

// How long a download may receive nothing before it fails: 60 seconds, or the whole positive number of
// seconds in KILN_STALL_SECONDS (tests use it to see a silent host fail quickly).
long defaultStallSeconds();

struct FetchOptions {
  // Set from another thread to abort the transfer at once; fetch then fails with "cancelled".
  const std::atomic<bool>* cancel = nullptr;
  // Called on the fetching thread up to four times a second while the archive arrives, and once when it
  // is complete, with the bytes received and the total (0 when the server sent none).
  std::function<void(int64_t received, int64_t total)> progress;
  // Called on the fetching thread once the whole archive has arrived, before the last of its unpacking.
  std::function<void()> downloaded;
  // A transfer that receives nothing for this long fails; 0 or less sets no limit.
  long stallSeconds = defaultStallSeconds();
};

// Why a fetch or an unzip failed, beside its error text, so that the reason the user reads names the
// true cause: the network (or the archive's bytes), the local disk, or a cancel.
struct FetchStatus {
  enum class Why {
    none,
    download,   // the host, the connection or the archive's bytes
    disk,       // the system refused to write here: `cause` is its text ("No space left on device")
    space,      // the declared sizes do not fit the free space: the error's text is the whole reason
    cancelled,  // the run's cancel flag was set
  };
  Why why = Why::none;
  std::string cause;
  // dest/.git was a folder that no archive made (a git working copy): nothing was downloaded.
  bool workingCopy = false;
};

// Brings repo at ref into dest: nothing happens when dest/.git is a folder (status->workingCopy);
// otherwise the archive web base + repo + "/archive/" + ref + ".zip" (each element escaped as a path
// segment) is downloaded into a temporary "kiln-*.zip", which has no name left on the disk once it is
// open where the system allows that (elsewhere it is removed on every way out of fetch), and unpacked.
// Errors: escapeRef's, before any request; the HTTP client's error; "downloading <repo>: <status>";
// "downloading <repo>: <cause>"; "downloading <repo>: nothing received for <n> seconds"; "cancelled";
// the temporary file's error; unzip's errors. status, when given, says which kind of failure it was.
Error fetch(const std::string& repo, const std::string& ref, const std::string& dest,
            const FetchOptions& options = {}, FetchStatus* status = nullptr);

struct UnzipOptions {
  // Looked at before each entry and between the chunks of each file; set, the unpacking stops with
  // "cancelled".
  const std::atomic<bool>* cancel = nullptr;
  // An open descriptor of the archive (read from its start); -1 opens zipPath. The descriptor stays the
  // caller's. zipPath names the archive in errors either way.
  int fd = -1;
  // Filled with the kind of failure.
  FetchStatus* status = nullptr;
  // Threads that extract entries at once; 0 chooses (up to four, never more than the cores, one for a
  // small archive).
  unsigned threads = 0;
  // The local headers read while the archive arrived and the files written from them (stream.h). Each
  // must be an entry of the central directory with the same method, sizes and CRC, or unzip fails with
  // "<entry name>: the archive's local header and central directory disagree"; a file written is not
  // written again, only given its mode (or removed, when the central directory says it is a link).
  // The central directory is then read straight from the file (central_directory.h) and libzip opens
  // the archive only for the entries left to extract, or when that reader leaves the directory to it.
  Streamed* streamed = nullptr;
};

// Unpacks the zip at zipPath into dest, dropping the top folder. Before anything is written, the sum of
// the entries' declared sizes is held against the free space of dest's file system: "Not enough free
// space in <dest>: <N> GB needed, <M> GB free.". An entry that would land outside dest fails with
// "<entry name>: a path outside the folder"; one whose folders or file are reached through a link
// already on the disk with "<entry name>: a path through a link"; one whose data is longer or shorter
// than its declared size with "<entry name>: the archive's size for this file is wrong". Folders get
// 0755, files (mode & 0111) | 0644; symbolic links and entries named ".git" or inside a ".git" folder
// are skipped; CRCs are checked. The first error (in the archive's order) ends the operation; with more
// than one thread, entries after it that another thread was already writing may be on the disk too.
Error unzip(const std::string& zipPath, const std::string& dest, const UnzipOptions& options = {});

}  // namespace kiln::fetch

// Source archives: one repository at one reference downloaded from the code host and unpacked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "sys/error.h"

namespace kiln::fetch {

// How long a download may receive nothing before it fails: 60 seconds, or the whole positive number of
// seconds in KILN_STALL_SECONDS (tests use it to see a silent host fail quickly).
long defaultStallSeconds();

struct FetchOptions {
  // Set from another thread to abort the transfer at once; fetch then fails with "cancelled".
  const std::atomic<bool>* cancel = nullptr;
  // Called on the fetching thread up to four times a second while the archive arrives, and once when it
  // is complete, with the bytes received and the total (0 when the server sent none).
  std::function<void(int64_t received, int64_t total)> progress;
  // A transfer that receives nothing for this long fails; 0 or less sets no limit.
  long stallSeconds = defaultStallSeconds();
};

// Brings repo at ref into dest: nothing happens when dest/.git is a folder; otherwise the archive
// web base + repo + "/archive/" + ref + ".zip" (each element escaped as a path segment) is downloaded
// into a temporary "kiln-*.zip" (removed on every way out) and unpacked. Errors: the HTTP client's
// error; "downloading <repo>: <status>"; "downloading <repo>: <cause>"; "downloading <repo>: nothing
// received for <n> seconds"; "cancelled"; the temporary file's error; unzip's errors.
Error fetch(const std::string& repo, const std::string& ref, const std::string& dest,
            const FetchOptions& options = {});

// Unpacks the zip at zipPath into dest, dropping the top folder. An entry that would land outside dest
// fails with "<entry name>: a path outside the folder"; folders get 0755, files (mode & 0111) | 0644,
// symbolic links are skipped, CRCs are checked. The first error ends the operation.
Error unzip(const std::string& zipPath, const std::string& dest);


}  // namespace kiln::fetch

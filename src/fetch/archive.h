// Source archives: one repository at one reference downloaded from the code host and unpacked.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fetch/hosts.h"
#include "sys/error.h"

namespace kiln::fetch {

struct FetchOptions {
  // Set from another thread to abort the transfer at once; fetch then fails with "cancelled".
  const std::atomic<bool>* cancel = nullptr;
  // Called on the fetching thread up to four times a second while the archive arrives, and once when it
  // is complete, with the bytes received and the total (0 when the server sent none).
  std::function<void(int64_t received, int64_t total)> progress;
  // Called on the fetching thread once the whole archive has arrived, before the last of its unpacking.
  std::function<void()> downloaded;
  // Where the code host is, and how long a transfer may receive nothing (hosts.stallSeconds).
  HostOptions hosts;
  // Given to unzip (UnzipOptions::notes): filled on the fetching thread before fetch returns.
  std::vector<std::string>* notes = nullptr;
};

// What fetch did for a source that is there.
enum class Fetched {
  unpacked,     // the archive was downloaded and unpacked
  workingCopy,  // dest/.git was a folder that no archive made (a git working copy): nothing was downloaded
};

// Brings repo at ref into dest: nothing happens when dest/.git is a folder (Fetched::workingCopy);
// otherwise the archive web base + repo + "/archive/" + ref + ".zip" (each element escaped as a path
// segment) is downloaded into a temporary "kiln-*.zip", which has no name left on the disk once it is
// open where the system allows that (elsewhere it is removed on every way out of fetch), and unpacked.
// A 429 or 503 is asked again after the waits of Backoff (hosts.retrySeconds in all).
// Errors: escapeRef's, before any request; the HTTP client's error; "downloading <repo>: <status>";
// "downloading <repo>: <cause>"; "downloading <repo>: less than <rate> a second for <n> seconds";
// "cancelled"; the temporary file's error; unzip's errors. The error's kind: other for escapeRef's and a
// client that cannot be loaded, unreachable, status (the status code kept), cutOff, badAnswer, insecure
// (a redirect off https), stalled, disk (the temporary file, its system's words the innermost cause),
// cancelled, or unzip's.
Result<Fetched> fetch(const std::string& repo, const std::string& ref, const std::string& dest,
                      const FetchOptions& options = {});

}  // namespace kiln::fetch

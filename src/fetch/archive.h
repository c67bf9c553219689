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
  // Called on the fetching thread once the whole archive has arrived, before the last of its unpacking.
  std::function<void()> downloaded;
  // A transfer that receives nothing for this long fails; 0 or less sets no limit.
  long stallSeconds = defaultStallSeconds();
};

// Why a fetch failed, beside its error text (from the error's kind), so that the reason the user reads
// names the true cause: the network (or the archive's bytes), the local disk, or a cancel.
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
// the temporary file's error; unzip's errors. The error's kind: other for escapeRef's and a client that
// cannot be loaded, unreachable, status (the status code kept), cutOff, stalled, disk (the temporary
// file), cancelled, or unzip's. status, when given, says which kind of failure it was.
Error fetch(const std::string& repo, const std::string& ref, const std::string& dest,
            const FetchOptions& options = {}, FetchStatus* status = nullptr);

}  // namespace kiln::fetch

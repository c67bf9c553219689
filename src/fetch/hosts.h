// The code host's addresses and the stall limit of a download, given to every call that asks the host;
// the environment is read for them once, at start-up.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sys/error.h"

namespace kiln::fetch {

struct HostOptions {
  // Ends with "/": web + owner/name + "/archive/" + ref + ".zip".
  std::string web = "https://github.com/";
  // No trailing "/": api + "/repos/" + owner/name + "/releases?per_page=5".
  std::string api = "https://api.github.com";
  // No trailing "/": raw + "/" + owner/name + "/" + tag + "/launcher/launcher.json".
  std::string raw = "https://raw.githubusercontent.com";
  // A download that receives fewer than stallRate bytes a second over stallSeconds fails; a
  // stallSeconds of 0 or less sets no limit.
  long stallSeconds = 60;
  long stallRate = 1024;
  // A host that answers 429 or 503 is asked again after a wait (its Retry-After, else 1, 2, 4... seconds)
  // while the waits add up to at most this many seconds.
  long retrySeconds = 60;
  // Waits this many milliseconds between two attempts; false when the wait was cut short by a cancel.
  // Empty: the system's sleep. Tests give their own clock.
  std::function<bool(long ms)> pause;
};

// The compiled-in public defaults over HTTPS, overridden by KILN_WEB_BASE, KILN_API_BASE and
// KILN_RAW_BASE (for mirrors and for tests against a loopback host; trailing slashes made as above)
// and by whole positive numbers in KILN_STALL_SECONDS, KILN_STALL_RATE (bytes a second) and
// KILN_RETRY_SECONDS (tests use them to see a slow or busy host fail quickly).
HostOptions fromEnvironment();

// Percent-escapes a text as one URL path segment (also "/", so it cannot add path elements).
std::string escapeSegment(std::string_view s);
// An owner/name repository with each of its elements escaped as a segment and the slashes kept.
std::string escapeRepo(std::string_view repo);
// A reference or release tag ("v1.0", "release/1.0") with each "/"-separated element escaped as a
// segment and the slashes kept, as the code host serves it. An empty, "." or ".." element would name
// another address, so it fails with "\"<ref>\": a reference with an empty, \".\" or \"..\" part".
Result<std::string> escapeRef(std::string_view ref);

}  // namespace kiln::fetch

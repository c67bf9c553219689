// The code host's addresses: compiled-in public defaults over HTTPS, overridden by KILN_WEB_BASE,
// KILN_API_BASE and KILN_RAW_BASE (for mirrors and for tests against a loopback host).
#pragma once

#include <string>
#include <string_view>

#include "sys/error.h"

namespace kiln::fetch {

std::string webBase();  // ends with "/": web base + owner/name + "/archive/" + ref + ".zip"
std::string apiBase();  // no trailing "/": api base + "/repos/" + owner/name + "/releases?per_page=5"
std::string rawBase();  // no trailing "/": raw base + "/" + owner/name + "/" + tag + "/launcher/launcher.json"

// Percent-escapes a text as one URL path segment (also "/", so it cannot add path elements).
std::string escapeSegment(std::string_view s);
// An owner/name repository with each of its elements escaped as a segment and the slashes kept.
std::string escapeRepo(std::string_view repo);
// A reference or release tag ("v1.0", "release/1.0") with each "/"-separated element escaped as a
// segment and the slashes kept, as the code host serves it. An empty, "." or ".." element would name
// another address, so it fails with "\"<ref>\": a reference with an empty, \".\" or \"..\" part".
Result<std::string> escapeRef(std::string_view ref);

}  // namespace kiln::fetch

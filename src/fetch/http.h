// Plain HTTP GET for the release queries.
#pragma once

#include <cstddef>
#include <string>

#include "fetch/hosts.h"
#include "sys/error.h"

namespace kiln::fetch {

struct Response {
  long status = 0;
  std::string statusText;  // status code and reason as received, such as "404 Not Found"
  long retryAfter = -1;    // the Retry-After seconds, -1 when none came
  std::string body;
};

// What a body is and how large it may be: a larger one fails with "<what> is too large (N MB)."
// (ErrorKind::tooLarge; N the announced size, else what had arrived) as soon as it is seen.
struct BodyLimit {
  std::string what = "The answer";
  size_t maxBytes = 4 << 20;
};

// GET with a limit for the whole exchange, redirects followed. A transport failure is the HTTP client's
// own words, with Transfer::failure's kind; the body is read whatever the status.
Result<Response> request(const std::string& url, long timeoutSeconds, const BodyLimit& limit = {});

// GET with a 20-second limit for each attempt; a 429 or 503 is asked again after Backoff's waits. Status
// 200 gives the body; any other status fails with "<url>: <status text>" (ErrorKind::status, the code
// kept).
Result<std::string> get(const std::string& url, const HostOptions& hosts = {}, const BodyLimit& limit = {});

}  // namespace kiln::fetch

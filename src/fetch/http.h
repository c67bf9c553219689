// Plain HTTP GET for the release queries.
#pragma once

#include <string>

#include "sys/error.h"

namespace kiln::fetch {

struct Response {
  long status = 0;
  std::string statusText;  // status code and reason as received, such as "404 Not Found"
  std::string body;
};

// GET with a limit for the whole exchange, redirects followed. A transport failure is the HTTP client's
// own words; the body is read whatever the status.
Result<Response> request(const std::string& url, long timeoutSeconds);

// GET with a 20-second limit. Status 200 gives the body; any other status fails with
// "<url>: <status text>".
Result<std::string> get(const std::string& url);

}  // namespace kiln::fetch

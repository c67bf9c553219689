// One libcurl transfer with the settings every request of the program shares: redirects followed (at
// most 10, and only to https: plain http only from and to the loopback machine, for a test code host),
// http and https only, a user agent (the code host's API refuses requests without one), response headers
// of at most 1 MB, the final response's status line and Retry-After kept as received, the proxy that the
// system's settings give, and on Windows a certificate revocation check that counts as passed when the
// revocation server cannot be reached (as browsers treat it; a certificate that is revoked still fails).
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "sys/error.h"

namespace kiln::fetch {

class Transfer {
 public:
  explicit Transfer(const std::string& url);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Empty when the transfer can be made; otherwise libcurl could not be loaded, and handle() is null.
  const Error& unusable() const { return unusable_; }
  CURL* handle() const { return h_; }
  // The status code of the newest response, 0 before one has arrived.
  long status() const;
  // Status code and reason of the newest status line, such as "404 Not Found".
  const std::string& statusText() const { return statusText_; }
  // Bytes of response headers received so far, redirects included.
  size_t headerBytes() const { return headerBytes_; }
  // The newest response's Retry-After in whole seconds, -1 when it has none (or a date).
  long retryAfter() const { return retryAfter_; }
  // A failed transfer in the client's own words, with its kind: insecure for a redirect that was refused,
  // badAnswer for an answer that cannot be taken (a redirect loop, headers too large, no HTTP), secure for
  // a secure channel that could not be made ("the secure connection to <host> failed: <the client's
  // words>"), cutOff once a successful response has begun, else unreachable.
  Error failure(CURLcode code) const;

 private:
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  // Whether a redirect to location (the Location header of the newest response) may be followed.
  bool redirectAllowed(std::string_view location) const;

  CURL* h_;
  Error unusable_;
  char errbuf_[CURL_ERROR_SIZE] = {};
  std::string url_;  // the first address
  std::string statusText_;
  long code_ = 0;  // of the newest status line
  size_t headerBytes_ = 0;
  long retryAfter_ = -1;
  std::string refusedRedirect_;  // a Location that was not followed
  bool headersTooLarge_ = false;
};

// The sentence a user is shown for a failure of the secure channel (ErrorKind::secure): "The secure
// connection to <host> failed: <cause>. A proxy or security program may be in the way."; empty for any
// other failure.
std::string secureFailureSentence(const Error& err);

}  // namespace kiln::fetch

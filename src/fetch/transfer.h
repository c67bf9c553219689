// One libcurl transfer with the settings every request of the program shares: redirects followed (at
// most 10), http and https only, a user agent (the code host's API refuses requests without one), and
// the final response's status line kept as received.
#pragma once

#include <curl/curl.h>

#include <string>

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
  // A failed transfer in the client's own words.
  Error failure(CURLcode code) const;

 private:
  static size_t onHeader(char* data, size_t size, size_t count, void* self);

  CURL* h_;
  Error unusable_;
  char errbuf_[CURL_ERROR_SIZE] = {};
  std::string statusText_;
  size_t headerBytes_ = 0;
};

}  // namespace kiln::fetch

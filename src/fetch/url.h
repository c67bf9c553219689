// The parts of an absolute http(s) address that decide where a request goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiln::fetch {

struct Address {
  std::string scheme;  // lower case: "https" or "http"
  std::string host;    // lower case, an IPv6 literal without its brackets
  std::string port;    // as written; empty when none is
  bool user = false;   // the authority has a user part ("user@host")
};

// The parts of an absolute http:// or https:// address; nothing for any other scheme, a relative
// address, white space or control characters anywhere, or a malformed authority.
std::optional<Address> parseAddress(std::string_view url);

// Whether host names the loopback machine (127.0.0.1, ::1, localhost): plain http is taken only there,
// for a test code host.
bool loopbackHost(std::string_view host);

// Whether a request may go to url: https, or plain http to the loopback machine; never with a user part.
bool secureAddress(std::string_view url);

}  // namespace kiln::fetch

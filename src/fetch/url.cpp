/*
 * Takes an absolute address apart by hand and judges from its parts whether a request may go
 * there. secureAddress refuses whatever parseAddress cannot read, then looks at the user flag, the
 * scheme and the host. Scheme and host are put in lower case while parsing, so the exact
 * comparisons also accept "HTTPS" and "LocalHost".
 */
#include "fetch/url.h"

#include <cctype>

namespace kiln::fetch {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<Address> parseAddress(std::string_view url) {
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
  }
  Address a;
  size_t colon = url.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  a.scheme = lower(url.substr(0, colon));
  if (a.scheme != "https" && a.scheme != "http") return std::nullopt;
  std::string_view rest = url.substr(colon + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    a.user = true;
    authority.remove_prefix(at + 1);
  }
  std::string_view host, port;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    port = authority.substr(close + 1);
  } else {
    size_t c = authority.find(':');
    host = authority.substr(0, c);
    // The colon stays on, so both branches share the check below: "[::1]x" is refused for its x,
    // while "a.com:" passes with an empty port.
    port = c == std::string_view::npos ? std::string_view() : authority.substr(c);
  }
  if (host.empty()) return std::nullopt;
  if (!port.empty()) {
    if (port[0] != ':') return std::nullopt;
    port.remove_prefix(1);
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
  }
  a.host = lower(host);
  a.port = std::string(port);
  return a;
}

bool loopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

bool secureAddress(std::string_view url) {
  std::optional<Address> a = parseAddress(url);
  return a && !a->user && (a->scheme == "https" || loopbackHost(a->host));
}

}  // namespace kiln::fetch

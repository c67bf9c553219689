#include "app/release_link.h"

#include <cctype>
#include <string>

namespace kiln::app {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool hasScheme(std::string_view url, std::string_view scheme) {
  return url.size() >= scheme.size() && lower(url.substr(0, scheme.size())) == scheme;
}

// The host of an authority ("user@host:port"), without brackets for an IPv6 literal; empty when the
// authority is malformed.
std::string hostOf(std::string_view authority) {
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host, rest;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return "";
    host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
  } else {
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (!rest.empty()) {
    if (rest[0] != ':') return "";
    for (char c : rest.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return "";
    }
  }
  return lower(host);
}

}  // namespace

bool releasePageAllowed(std::string_view url) {
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  bool secure = hasScheme(url, "https://");
  if (!secure && !hasScheme(url, "http://")) return false;
  std::string_view rest = url.substr(secure ? 8 : 7);
  std::string host = hostOf(rest.substr(0, rest.find_first_of("/?#")));
  if (host.empty()) return false;
  return secure || host == "127.0.0.1" || host == "::1" || host == "localhost";
}

}  // namespace kiln::app

/*
 * Builds the host settings from defaults that environment variables may override, and escapes
 * repository names and references for use in URL paths. Both path helpers split at "/" before
 * escaping, because escapeSegment would turn the slash itself into %2F.
 */
#include "fetch/hosts.h"

#include <cstdlib>

#include "sys/paths.h"
#include "sys/strings.h"

namespace kiln::fetch {
namespace {

std::string withoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A whole positive number in the variable name replaces value.
void positiveNumber(const char* name, long& value) {
  // "30" replaces value; "30s", "0", "-5" and an unset variable leave the default. With empty text
  // end stays null, and the n > 0 test keeps it from being read.
  std::string text = sys::getenvOr(name);
  char* end = nullptr;
  long n = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  if (n > 0 && *end == '\0') value = n;
}

}  // namespace

HostOptions fromEnvironment() {
  HostOptions o;
  // The web base ends in exactly one slash, while the API and raw bases end in none.
  if (std::string web = sys::getenvOr("KILN_WEB_BASE"); !web.empty()) o.web = withoutTrailingSlashes(web) + "/";
  if (std::string api = withoutTrailingSlashes(sys::getenvOr("KILN_API_BASE")); !api.empty()) o.api = api;
  if (std::string raw = withoutTrailingSlashes(sys::getenvOr("KILN_RAW_BASE")); !raw.empty()) o.raw = raw;
  positiveNumber("KILN_STALL_SECONDS", o.stallSeconds);
  positiveNumber("KILN_STALL_RATE", o.stallRate);
  positiveNumber("KILN_RETRY_SECONDS", o.retrySeconds);
  return o;
}

std::string escapeSegment(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15: é, the bytes C3 A9,
  // becomes %C3%A9.
  for (unsigned char c : s) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string escapeRepo(std::string_view repo) {
  std::vector<std::string> parts = split(repo, '/');
  for (auto& p : parts) p = escapeSegment(p);
  return join(parts, "/");
}

Result<std::string> escapeRef(std::string_view ref) {
  std::vector<std::string> parts = split(ref, '/');
  for (auto& p : parts) {
    // This must be checked here, as escapeSegment leaves dots unchanged and a ".." part could then
    // be resolved as a step up the URL's path.
    if (p.empty() || p == "." || p == "..") {
      return Error::msg("\"" + std::string(ref) + "\": a reference with an empty, \".\" or \"..\" part");
    }
    p = escapeSegment(p);
  }
  return join(parts, "/");
}

}  // namespace kiln::fetch

#include "fetch/hosts.h"

#include "sys/paths.h"
#include "sys/strings.h"

namespace kiln::fetch {
namespace {

std::string withoutTrailingSlashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string webBase() {
  std::string base = sys::getenvOr("KILN_WEB_BASE");
  if (base.empty()) return "https://github.com/";
  return withoutTrailingSlashes(base) + "/";
}

std::string apiBase() {
  std::string base = withoutTrailingSlashes(sys::getenvOr("KILN_API_BASE"));
  return base.empty() ? "https://api.github.com" : base;
}

std::string rawBase() {
  std::string base = withoutTrailingSlashes(sys::getenvOr("KILN_RAW_BASE"));
  return base.empty() ? "https://raw.githubusercontent.com" : base;
}

std::string escapeSegment(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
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
    if (p.empty() || p == "." || p == "..") {
      return Error::msg("\"" + std::string(ref) + "\": a reference with an empty, \".\" or \"..\" part");
    }
    p = escapeSegment(p);
  }
  return join(parts, "/");
}

}  // namespace kiln::fetch

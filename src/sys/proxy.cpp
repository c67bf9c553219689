#include "sys/proxy.h"

#include <vector>

#include "sys/strings.h"

namespace kiln::sys {
namespace {

// The entries of a Windows list: separated by ";", "," or white space, empty ones dropped.
std::vector<std::string> entries(std::string_view list) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : list) {
    if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// "10.*" or "192.168.*.*" as a CIDR block ("10.0.0.0/8"); empty when the entry is not of that form.
std::string cidrOf(const std::string& e) {
  std::vector<std::string> parts = split(e, '.');
  if (parts.size() > 4) return "";
  size_t fixed = 0;
  while (fixed < parts.size() && parts[fixed] != "*") {
    const std::string& p = parts[fixed];
    if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos || std::stoi(p) > 255)
      return "";
    fixed++;
  }
  if (fixed == parts.size() || fixed == 0) return "";
  for (size_t i = fixed; i < parts.size(); i++) {
    if (parts[i] != "*") return "";
  }
  std::vector<std::string> octets(parts.begin(), parts.begin() + long(fixed));
  while (octets.size() < 4) octets.push_back("0");
  return join(octets, ".") + "/" + std::to_string(8 * fixed);
}

}  // namespace

std::string proxyForScheme(std::string_view list, std::string_view scheme) {
  std::string bare;
  for (const std::string& e : entries(list)) {
    size_t eq = e.find('=');
    if (eq == std::string::npos) {
      if (bare.empty()) bare = e;
    } else if (std::string_view(e).substr(0, eq) == scheme) {
      return e.substr(eq + 1);
    }
  }
  return bare;
}

std::string noProxyList(std::string_view bypass) {
  std::vector<std::string> out;
  for (std::string e : entries(bypass)) {
    if (e == "<local>") {
      for (const char* l : {"localhost", "127.0.0.1", "::1"}) out.push_back(l);
      continue;
    }
    if (std::string cidr = cidrOf(e); !cidr.empty()) {
      out.push_back(cidr);
      continue;
    }
    // "*.corp.example" and ".corp.example": the domain and every name under it, as libcurl reads it.
    if (startsWith(e, "*.")) e.erase(0, 2);
    if (startsWith(e, ".")) e.erase(0, 1);
    if (e.find('*') != std::string::npos && e != "*") continue;  // a pattern libcurl has no form for
    // A scheme in front ("https://host") is Windows' own; libcurl wants the host alone.
    if (size_t s = e.find("://"); s != std::string::npos) e.erase(0, s + 3);
    if (!e.empty()) out.push_back(e);
  }
  return join(out, ",");
}

}  // namespace kiln::sys

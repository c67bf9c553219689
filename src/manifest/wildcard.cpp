#include "manifest/wildcard.h"

#include <cstdint>

namespace kiln::manifest {
namespace {

// One character of s at i: its code point (a stray byte b gives 0x110000 + b, outside Unicode, so it only
// equals itself), and i moved past it.
uint32_t next(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len > 1 && i + len <= s.size()) {
    uint32_t c = b & (0x7f >> len);
    bool ok = true;
    for (size_t k = 1; k < len && ok; k++) {
      auto cont = static_cast<unsigned char>(s[i + k]);
      ok = (cont & 0xc0) == 0x80;
      c = (c << 6) | (cont & 0x3f);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && c >= least[len] && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff)) {
      i += len;
      return c;
    }
  }
  i++;
  return b < 0x80 ? b : 0x110000 + b;
}

// The end of the class that opens at p[i] == '[' (the index just past its "]"), or npos when it never
// closes.
size_t classEnd(std::string_view p, size_t i) {
  i++;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) i++;
  if (i < p.size() && p[i] == ']') i++;
  while (i < p.size() && p[i] != ']') i++;
  return i < p.size() ? i + 1 : std::string_view::npos;
}

// Whether c is a member of the class p[from, to) (brackets included).
bool inClass(std::string_view p, size_t from, size_t to, uint32_t c) {
  size_t i = from + 1, end = to - 1;
  bool negated = i < end && (p[i] == '!' || p[i] == '^');
  if (negated) i++;
  bool member = false, first = true;
  while (i < end) {
    if (!first && p[i] == ']') break;
    first = false;
    uint32_t lo = next(p, i), hi = lo;
    if (i + 1 < end && p[i] == '-' && p[i + 1] != ']') {
      i++;
      hi = next(p, i);
    }
    member = member || (lo <= c && c <= hi);
  }
  return member != negated;
}

}  // namespace

bool wildcardValid(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] != '[') continue;
    size_t end = classEnd(pattern, i);
    if (end == std::string_view::npos) return false;
    i = end - 1;
  }
  return true;
}

bool wildcardMatch(std::string_view p, std::string_view name) {
  if (!wildcardValid(p)) return false;
  // Greedy with one backtrack point: the last "*" seen and the name position it has taken up to.
  size_t pi = 0, ni = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (ni < name.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = ++pi;
      starN = ni;
      continue;
    }
    if (pi < p.size()) {
      size_t nextN = ni;
      uint32_t c = next(name, nextN);
      if (p[pi] == '?') {
        pi++;
        ni = nextN;
        continue;
      }
      if (p[pi] == '[') {
        size_t end = classEnd(p, pi);
        if (inClass(p, pi, end, c)) {
          pi = end;
          ni = nextN;
          continue;
        }
      } else {
        size_t nextP = pi;
        if (next(p, nextP) == c) {
          pi = nextP;
          ni = nextN;
          continue;
        }
      }
    }
    if (starP == std::string_view::npos) return false;
    // Let the last "*" take one more character and try again from there.
    pi = starP;
    next(name, starN);
    ni = starN;
  }
  while (pi < p.size() && p[pi] == '*') pi++;
  return pi == p.size();
}

}  // namespace kiln::manifest

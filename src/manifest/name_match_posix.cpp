#include <fnmatch.h>
#include <locale.h>

#include "manifest/name_match.h"

namespace kiln::manifest {
namespace {

// A UTF-8 character locale, so that "?" and classes take whole characters, not bytes. Selected per
// thread around each match; the process's own locale is never changed.
locale_t utf8Locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

bool wellFormed(const std::string& p) {
  size_t i = 0, n = p.size();
  while (i < n) {
    char c = p[i++];
    if (c == '\\') {
      if (i == n) return false;
      i++;
    } else if (c == '[') {
      if (i < n && (p[i] == '!' || p[i] == '^')) i++;
      if (i < n && p[i] == ']') i++;  // a "]" first in the class is a member
      while (i < n && p[i] != ']') {
        if (p[i] == '\\' && i + 1 < n) i++;
        i++;
      }
      if (i == n) return false;
      i++;
    }
  }
  return true;
}

bool isASCII(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

NamePattern::NamePattern(std::string pattern)
    : pattern_(std::move(pattern)), valid_(wellFormed(pattern_)), ascii_(isASCII(pattern_)) {}

bool NamePattern::matches(const std::string& name) const {
  if (!valid_) return false;
  // One byte is one character on both sides, so the byte-wise match gives the same answer, faster.
  if (ascii_ && isASCII(name)) return fnmatch(pattern_.c_str(), name.c_str(), 0) == 0;
  locale_t loc = utf8Locale();
  locale_t old = loc ? uselocale(loc) : locale_t(0);
  int r = fnmatch(pattern_.c_str(), name.c_str(), 0);
  if (loc) uselocale(old);
  // Where the C library cannot read a name as characters it reports an error: compare bytes then.
  if (r != 0 && r != FNM_NOMATCH) r = fnmatch(pattern_.c_str(), name.c_str(), 0);
  return r == 0;
}

}  // namespace kiln::manifest

#include "fetch/entry_names.h"

#include <utf8proc.h>

namespace kiln::fetch {
namespace {

bool separator(char c, bool windows) {
  return c == '/' || (windows && c == '\\');
}

char upperASCII(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Whether s, of ASCII letters in any case, is word (upper case).
bool sameLetters(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (size_t i = 0; i < s.size(); i++) {
    if (upperASCII(s[i]) != word[i]) return false;
  }
  return true;
}

// Whether the element is a device name, as Windows finds one: the part before the first dot, its
// trailing spaces dropped, compared without regard to letter case.
bool deviceName(std::string_view element) {
  std::string_view base = element.substr(0, element.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (sameLetters(base, name)) return true;
  }
  if (base.size() < 4 || !(sameLetters(base.substr(0, 3), "COM") || sameLetters(base.substr(0, 3), "LPT"))) {
    return false;
  }
  std::string_view n = base.substr(3);
  if (n.size() == 1) return n[0] >= '1' && n[0] <= '9';
  // ¹ ² ³ (U+00B9, U+00B2, U+00B3), which Windows takes for the digits.
  return n == "\xc2\xb9" || n == "\xc2\xb2" || n == "\xc2\xb3";
}

bool elementHolds(std::string_view element) {
  if (element.empty() || element == "." || element == "..") return true;  // path syntax, cleaned away
  for (unsigned char c : element) {
    if (c < 0x20 || c == ':' || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') {
      return false;
    }
  }
  if (element.back() == '.' || element.back() == ' ') return false;
  return !deviceName(element);
}

}  // namespace

bool isGitElement(std::string_view element, bool windows) {
  if (!windows) return element == ".git";
  while (!element.empty() && (element.back() == '.' || element.back() == ' ')) element.remove_suffix(1);
  return sameLetters(element, ".GIT");
}

bool windowsCanHold(std::string_view rel, bool windows) {
  if (!windows) return true;
  for (size_t from = 0; from <= rel.size();) {
    size_t end = from;
    while (end < rel.size() && !separator(rel[end], true)) end++;
    if (!elementHolds(rel.substr(from, end - from))) return false;
    from = end + 1;
  }
  return true;
}

std::string cannotHoldText(std::string_view entry) {
  return std::string(entry) + ": a name that Windows cannot hold";
}

std::string fileKey(std::string_view rel, bool windows) {
  std::string out;
  out.reserve(rel.size());
  appendFileKey(out, rel, windows);
  return out;
}

void appendFileKey(std::string& out, std::string_view rel, bool windows) {
  if (!windows) {
    out.append(rel);
    return;
  }
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(rel.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(rel.size());
  while (left > 0) {
    if (*p < 0x80) {
      out += upperASCII(char(*p));
      p++;
      left--;
      continue;
    }
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {  // not UTF-8: the byte as it is
      out += char(*p);
      p++;
      left--;
      continue;
    }
    utf8proc_int32_t upper = c <= 0xFFFF ? utf8proc_toupper(c) : c;
    if (upper > 0xFFFF) upper = c;  // a unit of the table maps to a unit
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t m = utf8proc_encode_char(upper, buf);
    out.append(reinterpret_cast<const char*>(buf), size_t(m));
    p += n;
    left -= n;
  }
}

std::string casePairText(std::string_view earlier, std::string_view later) {
  return std::string(earlier) + " and " + std::string(later) +
         " differ only in letter case: one file on Windows, which keeps the later";
}

}  // namespace kiln::fetch

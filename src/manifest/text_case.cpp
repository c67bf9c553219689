/*
 * Changes letter case in UTF-8 text, with a shortcut for pure ASCII, where lower-casing and
 * folding agree. Other text goes through utf8proc: lowerCase walks it character by character,
 * while foldCase converts it in one call. Bad bytes cost lowerCase only themselves, but make
 * foldCase fall back to ASCII letters for the whole text.
 */
#include "manifest/text_case.h"

#include <utf8proc.h>

#include <cstdlib>

namespace kiln::manifest {
namespace {

bool isASCII(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string lowerCase(std::string_view s) {
  if (isASCII(s)) return asciiLower(s);
  std::string out;
  // Only a first guess, as a mapping can change the byte count: the three-byte Kelvin sign becomes
  // "k".
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(s.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {  // not UTF-8: keep the byte
      out += char(*p);
      p++;
      left--;
      continue;
    }
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(c), buf);
    out.append(reinterpret_cast<const char*>(buf), size_t(m));
    p += n;
    left -= n;
  }
  return out;
}

std::string foldCase(std::string_view s) {
  if (isASCII(s)) return asciiLower(s);
  utf8proc_uint8_t* folded = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                    utf8proc_ssize_t(s.size()), &folded, UTF8PROC_CASEFOLD);
  if (n < 0) return asciiLower(s);
  std::string out(reinterpret_cast<const char*>(folded), size_t(n));
  // utf8proc_map allocates the result with malloc, so it is released with free once copied.
  std::free(folded);
  return out;
}

}  // namespace kiln::manifest

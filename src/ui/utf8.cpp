/*
 * UTF-8 text is walked one code point at a time with utf8proc, to decode it, find its cluster
 * bounds, trim it or split it into words. A malformed byte counts as one step of one byte, so each
 * walk moves forward and ends on any input. Trimming and splitting cut the original bytes, so
 * malformed ones survive there, while decoding and encoding again turns each into the three bytes
 * of U+FFFD.
 */
#include "ui/utf8.h"

#include <utf8proc.h>

namespace kiln::ui {

namespace {

// One step over s from i: the code point and its length in bytes (invalid bytes: U+FFFD, one byte).
std::pair<char32_t, size_t> next(std::string_view s, size_t i) {
  utf8proc_int32_t c = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            utf8proc_ssize_t(s.size() - i), &c);
  if (n <= 0) return {U'\uFFFD', 1};
  return {char32_t(c), size_t(n)};
}

}  // namespace

std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  // Each code point takes at least one byte, so the byte count is an upper bound.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto [c, n] = next(s, i);
    out.push_back(c);
    i += n;
  }
  return out;
}

std::vector<size_t> graphemeBounds(std::string_view s) {
  // An empty string yields just {0}, as the end is added only when there are bytes.
  std::vector<size_t> out{0};
  utf8proc_int32_t state = 0;
  char32_t before = 0;
  bool valid = false;  // whether the code point before is a decoded one
  for (size_t i = 0; i < s.size();) {
    utf8proc_int32_t c = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              utf8proc_ssize_t(s.size() - i), &c);
    bool ok = n > 0;
    // "e", U+0301, "x" gives 0, 3, 4: the accent joins the "e" before it. Next to a malformed byte
    // the break is forced without asking utf8proc, so a following accent cannot join it.
    if (i > 0 && (!ok || !valid || utf8proc_grapheme_break_stateful(utf8proc_int32_t(before), c, &state))) {
      out.push_back(i);
    }
    // The state spans several code points, so what came before a malformed byte must not affect
    // the clusters after it.
    if (!ok) state = 0;
    before = ok ? char32_t(c) : U'\uFFFD';
    valid = ok;
    i += ok ? size_t(n) : 1;
  }
  if (!s.empty()) out.push_back(s.size());
  return out;
}

std::string encode(const std::vector<char32_t>& cps, size_t from, size_t to) {
  std::string out;
  utf8proc_uint8_t buf[4];
  // A range that runs past the end is cut short, and an empty or reversed one gives an empty
  // string.
  for (size_t i = from; i < to && i < cps.size(); i++) {
    auto n = utf8proc_encode_char(utf8proc_int32_t(cps[i]), buf);
    out.append(reinterpret_cast<const char*>(buf), size_t(n));
  }
  return out;
}

bool isSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  // U+0085 is a control character by category, so the switch below would miss it.
  if (c == 0x85 || c == 0xA0) return true;
  switch (utf8proc_category(utf8proc_int32_t(c))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

std::string trimSpace(std::string_view s) {
  size_t begin = 0, end = 0;
  bool seen = false;
  for (size_t i = 0; i < s.size();) {
    auto [c, n] = next(s, i);
    if (!isSpace(c)) {
      if (!seen) begin = i;
      seen = true;
      // Moves past each non-space, so inner spaces stay: " a b " ends with begin 1 and end 4.
      end = i + n;
    }
    i += n;
  }
  return seen ? std::string(s.substr(begin, end - begin)) : std::string();
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t start = 0;
  bool inWord = false;
  for (size_t i = 0; i < s.size();) {
    auto [c, n] = next(s, i);
    if (isSpace(c)) {
      if (inWord) out.emplace_back(s.substr(start, i - start));
      inWord = false;
    } else if (!inWord) {
      start = i;
      inWord = true;
    }
    i += n;
  }
  // A word that reaches the end of s has no space after it to close it in the loop.
  if (inWord) out.emplace_back(s.substr(start));
  return out;
}

}  // namespace kiln::ui

// Code points and Unicode white space, as the text operations count and split them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiln::ui {

// The code points of s; a byte that does not start a valid UTF-8 sequence counts as one U+FFFD.
std::vector<char32_t> codePoints(std::string_view s);
// The byte offsets between the grapheme clusters of s (extended, as utf8proc finds them), from 0 to
// s.size(): cutting s at any of them never splits a character or a cluster. An invalid byte is a
// cluster of its own.
std::vector<size_t> graphemeBounds(std::string_view s);
// UTF-8 of the code points [from, to).
std::string encode(const std::vector<char32_t>& cps, size_t from, size_t to);
// Unicode white space: the White_Space property (tab to carriage return, space, U+0085, U+00A0, the
// space separators, U+2028 and U+2029).
bool isSpace(char32_t c);
// s without leading and trailing Unicode white space.
std::string trimSpace(std::string_view s);
// The words of s: the runs between runs of Unicode white space.
std::vector<std::string> words(std::string_view s);

}  // namespace kiln::ui

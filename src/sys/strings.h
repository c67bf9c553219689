// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiln {

// printf-style formatting into a std::string. On Windows the C library's own printf family is the
// standard-conforming one of mingw-w64 (libstdc++ asks for it), so the GNU format rules hold there too.
#ifdef _WIN32
std::string strf(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string strf(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// Splits at every occurrence of sep; an empty text gives one empty piece.
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

// ASCII white space (space, \t, \n, \v, \f, \r) trimmed from both ends.
std::string_view trimSpace(std::string_view s);

// A system's own message text ("Invalid name.\r\n") as a cause inside a reason of the program's: white
// space and line breaks at its end dropped, and the full stops it ends in, so that the reason around it
// ends in exactly one ("Invalid name").
std::string_view trimSystemText(std::string_view text);

// Replaces every occurrence of from (non-empty) by to.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace kiln

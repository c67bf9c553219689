// Path texts: lexical cleaning and joining, without asking the file system. The rules below are the
// slash-separated ones; on Windows the same operations follow winpath.h (either slash separates, the
// result uses backslashes, a drive or network volume stays in front).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kiln::manifest {

// The shortest lexically equal path: repeated slashes made one, "." elements dropped, each ".." removed
// together with the element before it (and at the start of a rooted path), no trailing slash. An empty
// result is ".".
std::string cleanPath(std::string_view path);

// The non-empty parts joined with "/" and cleaned; "" when every part is empty.
std::string joinPath(std::initializer_list<std::string_view> parts);

// The suffix of the last path element from its last "." on; "" when it has none.
std::string_view extension(std::string_view path);

}  // namespace kiln::manifest

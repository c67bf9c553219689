// Windows path texts, cleaned and joined lexically the way the system reads them: either slash
// separates, the result uses backslashes, and a volume ("C:" or "\\host\share") stays in front.
// Platform-neutral code, so that the rules can be checked anywhere; filepath.h uses it on Windows.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kiln::manifest {

// The elements of a path (after its volume) lexically cleaned and joined with sep: empty and "."
// elements dropped, each ".." removed with the element before it, kept at the start of a relative path
// and dropped at a root; a leading sep when rooted. windowsSeparators makes "\" separate as well as "/".
std::string cleanElements(std::string_view rest, char sep, bool windowsSeparators);

// The length of the volume at the start of path: 2 for a drive letter and colon, the whole
// "\\host\share" of a network path, 0 without one.
size_t windowsVolumeLength(std::string_view path);

// The shortest lexically equal path: "/" made "\", repeated separators made one, "." elements dropped,
// each ".." removed with the element before it (and at the root), no trailing separator except a root's.
// An empty result is "."; a bare drive "C:" gives "C:.".
std::string cleanWindowsPath(std::string_view path);

// The non-empty parts joined with "\" and cleaned; "" when every part is empty. A first part that is a
// bare drive ("C:") is joined without a separator, as the system reads it ("C:x" is relative to the
// drive's current folder).
std::string joinWindowsPath(std::initializer_list<std::string_view> parts);

// The suffix of the last path element from its last "." on; "" when it has none. Both slashes separate.
std::string_view windowsExtension(std::string_view path);

}  // namespace kiln::manifest

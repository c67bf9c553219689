// Unicode letter case for names and JSON keys.
#pragma once

#include <string>
#include <string_view>

namespace kiln::manifest {

// Each character replaced by its lower-case mapping (one character for one). Bytes that are not UTF-8
// stay as they are.
std::string lowerCase(std::string_view s);

// Full Unicode case folding, for comparing keys without regard to letter case. Text that is not UTF-8
// is only lower-cased in its ASCII letters.
std::string foldCase(std::string_view s);

}  // namespace kiln::manifest

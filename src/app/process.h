// Values shared by the whole process.
#pragma once

#include <string>

namespace kiln::app {

// The program's version, fixed when it is built.
const std::string& version();
// The reference the project's own repository is built at. Fixed when the program is built; a successful
// pick in all-games mode replaces it with the release tag (frame thread only).
std::string& commit();
// The build-time all-games value ("true" or "false").
const std::string& allValue();

#ifdef _WIN32
inline constexpr bool windows = true;
#else
inline constexpr bool windows = false;
#endif

// Processor name in the usual short form ("amd64", "arm64").
const char* archName();

}  // namespace kiln::app

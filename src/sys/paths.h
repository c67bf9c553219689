// The user's folders, as the environment names them.
#pragma once

#include <string>

namespace kiln::sys {

// The user's configuration folder: on Linux $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config; on Windows %AppData%. Empty when it is not available.
std::string configDir();

// The user's home folder ($HOME; on Windows %USERPROFILE%). Empty when it is not available.
std::string homeDir();

// The system's folder for temporary files ($TMPDIR, else /tmp; on Windows GetTempPath).
std::string tempDir();

// The value of an environment variable, empty when unset.
std::string getenvOr(const char* name, const char* fallback = "");

}  // namespace kiln::sys

namespace kiln::sys {

// The home folder, or "." when it is not available.
std::string home();

}  // namespace kiln::sys

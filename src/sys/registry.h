// Reading one string value from the Windows registry.
#pragma once

#include <string>

namespace kiln::sys {

// path is root\key path\value name with the roots "HKLM" and "HKCU". Gives the REG_SZ or REG_EXPAND_SZ
// text (unexpanded) up to its first NUL, or "" for anything else, every failure, and on systems
// without a registry.
std::string regValue(const std::string& path);

}  // namespace kiln::sys

// What a crash looks like on each system, for fatal.cpp: fatal_posix.cpp and fatal_windows.cpp. Not for
// use outside sys/.
#pragma once

#include <span>
#include <string>

namespace kiln::sys::detail {

// The signals of a crash that the system has.
std::span<const int> crashSignals();

// A signal's name as the system's own texts give it ("Segmentation fault").
std::string signalName(int sig);

}  // namespace kiln::sys::detail

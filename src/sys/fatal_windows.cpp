#include <csignal>

#include "sys/fatal.h"
#include "sys/fatal_system.h"

namespace kiln::sys {

std::string stackTrace() {
  return "(no stack trace on this system)";
}

std::span<const int> detail::crashSignals() {
  static constexpr int signals[] = {SIGSEGV, SIGFPE, SIGILL};
  return signals;
}

// The C runtime has no strsignal: the names the POSIX systems give.
std::string detail::signalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGFPE:
      return "Floating point exception";
    case SIGILL:
      return "Illegal instruction";
    default:
      return std::to_string(sig);
  }
}

}  // namespace kiln::sys

#include <execinfo.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "sys/fatal.h"
#include "sys/fatal_system.h"

namespace kiln::sys {

std::string stackTrace() {
  void* frames[64];
  int n = backtrace(frames, 64);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; i++) {
    out += names ? names[i] : "?";
    if (i + 1 < n) out += "\n";
  }
  std::free(names);
  return out;
}

std::span<const int> detail::crashSignals() {
  static constexpr int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  return signals;
}

std::string detail::signalName(int sig) {
  return strsignal(sig);
}

}  // namespace kiln::sys

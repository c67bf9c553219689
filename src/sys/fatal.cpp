#include "sys/fatal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#ifndef _WIN32
#include <execinfo.h>
#include <unistd.h>
#endif

#include "sys/log.h"

namespace kiln::sys {

std::string stackTrace() {
#ifdef _WIN32
  return "(no stack trace on this system)";
#else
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
#endif
}

void fatal(const Error& err) {
  note("stopped: " + err.text());
  std::fprintf(stderr, "%s\n", err.text().c_str());
  std::fflush(stderr);
  alert("The installer stopped: " + err.text() + "\n\nDetails: " + logPath());
  std::_Exit(1);
}

void notePanic(const std::string& what) {
  note("panic: " + what + "\n" + stackTrace());
}

namespace {

// The crash signals the system has.
#ifdef _WIN32
constexpr int crashSignals[] = {SIGSEGV, SIGFPE, SIGILL};
#else
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif

std::string signalName(int sig) {
#ifdef _WIN32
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
#else
  return strsignal(sig);
#endif
}

void onCrashSignal(int sig) {
  // Best effort: the process is already broken, so no message box here, only the log and stderr.
  std::string what = "signal " + signalName(sig);
  notePanic(what);
  note("stopped: " + what);
  std::fprintf(stderr, "%s\n", what.c_str());
  std::_Exit(1);
}

}  // namespace

void guard(const std::function<void()>& body) {
  for (int sig : crashSignals) std::signal(sig, onCrashSignal);
  std::string what;
  try {
    body();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  notePanic(what);
  fatal(Error::msg(what));
}

}  // namespace kiln::sys

#include "sys/fatal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "sys/fatal_system.h"
#include "sys/log.h"

namespace kiln::sys {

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

void onCrashSignal(int sig) {
  // Best effort: the process is already broken, so no message box here, only the log and stderr.
  std::string what = "signal " + detail::signalName(sig);
  notePanic(what);
  note("stopped: " + what);
  std::fprintf(stderr, "%s\n", what.c_str());
  std::_Exit(1);
}

}  // namespace

void guard(const std::function<void()>& body) {
  for (int sig : detail::crashSignals()) std::signal(sig, onCrashSignal);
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

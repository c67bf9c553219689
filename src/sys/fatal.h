// The one way the program stops on an error it cannot continue from: a log line, a message box and
// exit code 1.
#pragma once

#include <functional>
#include <string>

#include "sys/error.h"

namespace kiln::sys {

// Logs "stopped: <text>", writes the text to standard error, shows the message box and ends the process
// with exit code 1. Runs no destructors and no clean-up.
[[noreturn]] void fatal(const Error& err);

// Shows a message box with the product's name (sys/product.h) as its caption; the text also goes to standard error on systems
// without a native box. A box that cannot be shown is ignored.
void alert(const std::string& text);

// Runs body; an exception that escapes it is a panic: it is logged as "panic: <what>\n<stack>" and
// becomes fatal. Also arms handlers so that a crash signal is logged the same way before the process ends.
void guard(const std::function<void()>& body);

// Logs a panic line for an exception caught at the edge of a background task.
void notePanic(const std::string& what);

// A trace of the calling thread's stack, one frame per line.
std::string stackTrace();

}  // namespace kiln::sys

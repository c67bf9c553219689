// Pieces shared by the pseudo-console runner and plain commands on Windows: owned handles, program
// lookup results turned into command lines, and environment blocks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sys/error.h"

namespace kiln::term::detail {

// An owned handle, closed when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(HANDLE h = nullptr) {
    if (*this) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = nullptr;
};

// The command line for the program found at path and its arguments, in UTF-16 and writable, as
// CreateProcessW wants it; a batch file is run by the command interpreter named first on the line. Fails
// as windowsCommandLine does.
Result<std::vector<wchar_t>> commandLine(const std::string& path, const std::vector<std::string>& args);

// This process's environment with the "KEY=value" entries of extra added; an entry replaces the value of
// a key that differs only in letter case, and the last entry of a key wins. The UTF-16 block
// CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT.
std::vector<wchar_t> environmentBlock(const std::vector<std::string>& extra);

}  // namespace kiln::term::detail

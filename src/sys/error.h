// Errors as values. An Error is empty on success; a failure carries one message and, when it wraps a
// lower-level failure, that cause too, so the texts read "prefix: cause" the whole way down.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kiln {

class [[nodiscard]] Error {
 public:
  // Success.
  Error() = default;

  // A failure with this text.
  static Error msg(std::string text) { return Error(std::move(text), nullptr); }
  // A failure whose text is prefix + ": " + the cause's text; the cause stays reachable through cause().
  static Error wrap(std::string prefix, Error cause) {
    return Error(std::move(prefix), std::make_shared<const Error>(std::move(cause)));
  }
  // "op path: strerror(errnum)"-style failure from a system call's errno.
  static Error fromErrno(const std::string& what, int errnum);

  bool ok() const { return !failed_; }
  explicit operator bool() const { return failed_; }  // true when this is a failure

  // The whole text, causes included. Empty on success.
  std::string text() const { return cause_ ? message_ + ": " + cause_->text() : message_; }
  // The wrapped cause, or nullptr.
  const Error* cause() const { return cause_.get(); }

 private:
  Error(std::string message, std::shared_ptr<const Error> cause)
      : failed_(true), message_(std::move(message)), cause_(std::move(cause)) {}

  bool failed_ = false;
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

// A value or the Error that stopped it from being made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose, like a return value
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  const Error& error() const { return error_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace kiln

// Returns the failure of an expression that yields an Error, or carries on.
#define KILN_TRY(expr)                      \
  do {                                      \
    if (::kiln::Error kiln_err_ = (expr)) { \
      return kiln_err_;                     \
    }                                       \
  } while (0)

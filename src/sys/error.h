// Errors as values. An Error is empty on success; a failure carries one message and, when it wraps a
// lower-level failure, that cause too, so the texts read "prefix: cause" the whole way down. A failure
// also carries its kind, the class of reason that the user is told and the log records; a wrapper keeps
// its cause's kind unless it is given one of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace kiln {

enum class ErrorKind {
  none,         // success
  other,        // a failure of no class below
  unreachable,  // no connection to the host could be made (name, connection)
  secure,       // the secure channel to the host could not be made (certificate, handshake)
  status,       // the host answered with a status other than success: Error::status() keeps it
  cutOff,       // the transfer broke off after the response had begun
  stalled,      // nothing arrived for the stall limit
  badArchive,   // what arrived is not a whole and sound archive
  badAnswer,    // the host's answer could not be taken (a redirect loop, headers too large, no HTTP)
  insecure,     // the host sent the request on to an address that is not https
  tooLarge,     // what arrived passes its size limit: the text is the whole reason
  disk,         // the system refused to read or write here; the innermost cause is its own words
  space,        // the declared sizes do not fit the free space: the text is the whole reason
  badName,      // an archive entry's name that this system cannot hold: the text is the whole reason
  noFolder,     // a folder the work needs is not there (the temporary folder): the text is the whole reason
  cancelled,    // the run's cancel flag was set
};

class [[nodiscard]] Error {
 public:
  // Success.
  Error() = default;

  // A failure with this text.
  static Error msg(std::string text, ErrorKind kind = ErrorKind::other) {
    return Error(std::move(text), nullptr, kind, 0);
  }
  // A failure whose text is prefix + ": " + the cause's text; the cause stays reachable through cause(),
  // its kind (and status) are this one's.
  static Error wrap(std::string prefix, Error cause) {
    ErrorKind kind = cause.kind_;
    int status = cause.status_;
    return Error(std::move(prefix), std::make_shared<const Error>(std::move(cause)), kind, status);
  }
  // "op path: strerror(errnum)"-style failure from a system call's errno; the system's words are its
  // innermost cause.
  static Error fromErrno(const std::string& what, int errnum);

  // The same failure with this kind (and, for ErrorKind::status, the host's status code). Success stays
  // success.
  Error withKind(ErrorKind kind, int status = 0) && {
    if (failed_) {
      kind_ = kind;
      status_ = status;
    }
    return std::move(*this);
  }
  Error withKind(ErrorKind kind, int status = 0) const& { return Error(*this).withKind(kind, status); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return failed_; }  // true when this is a failure

  // The whole text, causes included. Empty on success.
  std::string text() const { return cause_ ? message_ + ": " + cause_->text() : message_; }
  // The wrapped cause, or nullptr.
  const Error* cause() const { return cause_.get(); }
  // The last cause in the chain: this error itself when it wraps nothing.
  const Error& innermost() const { return cause_ ? cause_->innermost() : *this; }
  ErrorKind kind() const { return kind_; }
  // The host's status code of an ErrorKind::status failure, else 0.
  int status() const { return status_; }

 private:
  Error(std::string message, std::shared_ptr<const Error> cause, ErrorKind kind, int status)
      : failed_(true), kind_(kind), status_(status), message_(std::move(message)), cause_(std::move(cause)) {}

  bool failed_ = false;
  ErrorKind kind_ = ErrorKind::none;
  int status_ = 0;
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

// The value of an expression that yields a Result, or a return of its failure from the function:
// `auto x = KILN_TRY_VALUE(read(path));`. A statement expression, which g++ and clang accept.
#define KILN_TRY_VALUE(expr)                              \
  __extension__({                                         \
    auto kiln_result_ = (expr);                           \
    if (!kiln_result_.ok()) return kiln_result_.error();  \
    std::move(*kiln_result_);                             \
  })

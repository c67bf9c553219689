// An HTTPS server on the loopback interface with a certificate made up at start (self-signed, so no
// client that checks certificates accepts it), serving fixed bodies.
#pragma once

#include <memory>
#include <string>

namespace kiln::testing {

class TlsHost {
 public:
  TlsHost();  // listens on 127.0.0.1 at a port the system chooses
  ~TlsHost();
  TlsHost(const TlsHost&) = delete;
  TlsHost& operator=(const TlsHost&) = delete;

  std::string base() const;  // "https://127.0.0.1:PORT"
  void serve(const std::string& path, std::string body);
  // How many requests got past the handshake.
  int requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiln::testing

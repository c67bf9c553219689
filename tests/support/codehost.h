// A fake code host on the loopback interface: archives, release lists and release manifests served from
// memory, with faults to order, and the program's KILN_*_BASE variables pointed at it while it lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kiln::testing {

// What goes wrong with the answers for one path. Fields combine: a delay, then the status or the body.
struct Fault {
  int status = 0;           // answer with this status and an empty body (0: answer normally)
  int delayMs = 0;          // wait this long before answering
  long stopAfter = -1;      // send only this many bytes of the body (the full length is announced) ...
  bool hang = false;        // ... then keep the connection open without sending more, else close it
  size_t trickleBytes = 0;  // send the body this many bytes at a time ...
  int trickleMs = 0;        // ... pausing this long between the pieces
  int times = 0;            // the fault holds for this many requests, then the path answers normally (0: always)
  int retryAfter = -1;      // with a status: a Retry-After header of this many seconds (-1: none)
  size_t headerBytes = 0;   // add a response header this many bytes long
};

class CodeHost {
 public:
  // Listens on 127.0.0.1 at a port the system chooses and sets KILN_WEB_BASE ("http://127.0.0.1:PORT/"),
  // KILN_API_BASE and KILN_RAW_BASE ("http://127.0.0.1:PORT") until it is destroyed.
  CodeHost();
  // Ends delays and hanging answers at once, stops the server and restores the environment.
  ~CodeHost();
  CodeHost(const CodeHost&) = delete;
  CodeHost& operator=(const CodeHost&) = delete;

  std::string base() const;  // "http://127.0.0.1:PORT"

  // Each returns the (decoded) path it serves, for fault() and requestsFor().
  std::string serve(const std::string& path, std::string body, int status = 200,
                    std::string contentType = "application/octet-stream");
  std::string archive(const std::string& repo, const std::string& ref,
                      std::string zipBytes);                                          // /repo/archive/ref.zip
  std::string releases(const std::string& repo, std::string json, int status = 200);  // /repos/repo/releases
  std::string manifest(const std::string& repo, const std::string& tag, std::string json);
  // Answers path with a 302 to another path of this host.
  std::string redirect(const std::string& path, const std::string& to);
  void fault(const std::string& path, Fault f);

  // Raw request targets ("/o/n/archive/v1%2F2.zip", "/repos/o/n/releases?per_page=5"), in order of arrival.
  std::vector<std::string> requests() const;
  // How many requests arrived for a decoded path.
  int requestsFor(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kiln::testing

// Download faults of the code host, one table for both levels: the archive download on its own
// (src/fetch) and a whole build run that meets them (tests/download_faults_test.cpp).
#pragma once

#include <string>
#include <vector>

#include "support/codehost.h"
#include "sys/error.h"

namespace kiln::testing {

struct DownloadFault {
  std::string what;
  Fault fault;       // on the archive's path
  std::string base;  // the web base to download from instead of the code host ("": the host)
  // The end of the download's error text. When the host answered, the text is "downloading <repo>: "
  // and this; when it could not be reached, the text only ends with this.
  std::string cause;
  bool answered;
  ErrorKind kind;
  // The fail screen's reason after "Could not download <repo>".
  std::string reason;
};

inline std::vector<DownloadFault> downloadFaults() {
  return {
      {"status 500", Fault{.status = 500}, "", "500 Internal Server Error", true, ErrorKind::status,
       ": the code host answered 500."},
      {"status 404", Fault{.status = 404}, "", "404 Not Found", true, ErrorKind::status,
       ": the code host has no such archive (it answered 404)."},
      // Asked again while the waits fit in the limit (tests wait on their own clock), then given up.
      {"status 429", Fault{.status = 429}, "", "429 Too Many Requests", true, ErrorKind::status,
       ". The code host is busy; try again in a few minutes."},
      {"status 503", Fault{.status = 503, .retryAfter = 2}, "", "503 Service Unavailable", true,
       ErrorKind::status, ". The code host is busy; try again in a few minutes."},
      {"a body shorter than its Content-Length", Fault{.stopAfter = 60}, "", "Transferred a partial file",
       true, ErrorKind::cutOff, ". The download was cut off; try again."},
      {"a connection closed right after the headers", Fault{.stopAfter = 0}, "", "Transferred a partial file",
       true, ErrorKind::cutOff, ". The download was cut off; try again."},
      {"a body that breaks off after a trickle", Fault{.stopAfter = 90, .trickleBytes = 16, .trickleMs = 5}, "",
       "Transferred a partial file", true, ErrorKind::cutOff, ". The download was cut off; try again."},
      // libcurl refuses one header past its own 100 KB in these words.
      {"a header of 2 MB", Fault{.headerBytes = 2 << 20}, "", "Out of memory", true,
       ErrorKind::badAnswer, ". The code host's answer could not be read."},
      // Port 9 (discard) has no listener on the loopback interface.
      {"a closed port", Fault{}, "http://127.0.0.1:9/", "Couldn't connect to server", false,
       ErrorKind::unreachable, ". Check the internet connection and try again."},
  };
}

}  // namespace kiln::testing
